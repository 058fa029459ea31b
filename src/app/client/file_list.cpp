// The client's file list from the delivery service, and the dropping of
// switched-off features' files.
#include <fmt/format.h>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "app/client/session.h"
#include "glob/glob.h"
#include "hreq/query.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/target.h"

namespace tarnholt::client {

namespace {

std::string PlatformKey() {
    return fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
}

bool MatchesAny(const std::vector<std::string>& patterns, std::string_view path) {
    for (const std::string& pattern : patterns) {
        if (glob::Match(pattern, path)) return true;
    }
    return false;
}

}  // namespace

// Fills local values first and assigns jre_name, version and files only after every check has
// passed, so a failed request or a refused path leaves the session as it was.
Status Session::LoadFileList(const ContextPtr& ctx) {
    // The folder name reaches the disk and the address; refuse a climbing one first.
    TARNHOLT_RETURN_IF_ERROR(CheckListedPath(name));

    const std::string url =
        hreq::UriAppendParams(cdn_base + "/3/client/" + name, {{"arch", PlatformKey()}});
    hreq::Request req(ctx);
    req.SetUrl(url);
    model::ClientCdnResponse response;
    auto done = req.DoJson(response);
    if (!done) {
        req.Release();
        return Fail(Wrapf(done.error(), "load client files from cdn: {}"));
    }
    if (req.Code() != 200) {
        TLOG("invalid cdn response: {}\n{}", req.Code(), req.BodyStringSafe());
        // Copied before Release because the error message is built after it.
        const int code = req.Code();
        req.Release();
        return Fail(Errorf("invalid cdn response: {}", code));
    }
    req.Release();

    model::CdnFileList list(std::move(response.files));
    // The files for this platform join the common ones before the path check, so both sets go
    // through it.
    if (auto arch = response.arch_files.find(PlatformKey()); arch != response.arch_files.end())
        list.Append(model::CdnFileList(std::move(arch->second)));

    TARNHOLT_RETURN_IF_ERROR(CheckListedPaths(list));
    // The version names the folder the shared assets go to.
    TARNHOLT_RETURN_IF_ERROR(CheckListedPath(response.version));

    jre_name = std::move(response.jre);
    version = std::move(response.version);
    files = std::move(list);
    return {};
}

// Reads manifest, so it has to run after LoadManifest, as DownloadSteps does.
Status Session::FilterFiles(const ContextPtr&) {
    std::vector<std::string> keep, drop;
    for (const model::ClientSwitch& sw : switches) {
        // A value the manifest holds for this id wins over the switch's own enabled flag.
        bool on = manifest->data.switches.contains(sw.id) ? manifest->data.switches.at(sw.id)
                                                          : sw.enabled;
        std::vector<std::string>& target = on ? keep : drop;
        for (const std::string& pattern : sw.files) {
            TARNHOLT_ASSIGN_OR_RETURN(auto expanded, manifest->data.Execute(pattern));
            target.push_back(std::move(expanded));
        }
    }
    // Keep patterns only rescue files from drop patterns, so with nothing to drop the list stays
    // as it is.
    if (drop.empty()) return {};

    std::vector<model::CdnFile> kept;
    kept.reserve(files.size());
    for (const model::CdnFile& f : files) {
        if (MatchesAny(drop, f.path) && !MatchesAny(keep, f.path)) continue;
        kept.push_back(f);
    }
    files = model::CdnFileList(std::move(kept));
    return {};
}

}  // namespace tarnholt::client
