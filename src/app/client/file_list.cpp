// The client's file list from the delivery service, and the dropping of
// switched-off features' files.
#include <fmt/format.h>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "glob/glob.h"
#include "hreq/query.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/target.h"

namespace tarnholt::client {

namespace {

std::string platformKey() {
    return fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
}

bool matchesAny(const std::vector<std::string>& patterns, std::string_view path) {
    for (const std::string& pattern : patterns) {
        if (glob::Match(pattern, path)) return true;
    }
    return false;
}

}  // namespace

Status Client::loadFileList(const ContextPtr& ctx) {
    // The folder name reaches the disk and the address; refuse a climbing one first.
    if (auto safe = checkListedPath(Name); !safe) return safe;

    const std::string url =
        hreq::UriAppendParams(CdnBase + "/3/client/" + Name, {{"arch", platformKey()}});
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
        const int code = req.Code();
        req.Release();
        return Fail(Errorf("invalid cdn response: {}", code));
    }
    req.Release();

    model::CdnFileList list(std::move(response.Files));
    if (auto arch = response.ArchFiles.find(platformKey()); arch != response.ArchFiles.end())
        list.Append(model::CdnFileList(std::move(arch->second)));

    if (auto safe = checkListedPaths(list); !safe) return safe;
    // The version names the folder the shared assets go to.
    if (auto safe = checkListedPath(response.Version); !safe) return safe;

    jreName = std::move(response.Jre);
    version = std::move(response.Version);
    files = std::move(list);
    return {};
}

Status Client::filterFiles(const ContextPtr&) {
    std::vector<std::string> keep, drop;
    for (const model::ClientSwitch& sw : Switches) {
        bool on = manifest->Data.Switches.contains(sw.Id) ? manifest->Data.Switches.at(sw.Id)
                                                          : sw.Enabled;
        std::vector<std::string>& target = on ? keep : drop;
        for (const std::string& pattern : sw.Files) {
            auto expanded = manifest->Data.execute(pattern);
            if (!expanded) return Fail(expanded.error());
            target.push_back(std::move(*expanded));
        }
    }
    if (drop.empty()) return {};

    std::vector<model::CdnFile> kept;
    kept.reserve(files.size());
    for (const model::CdnFile& f : files) {
        if (matchesAny(drop, f.Path) && !matchesAny(keep, f.Path)) continue;
        kept.push_back(f);
    }
    files = model::CdnFileList(std::move(kept));
    return {};
}

}  // namespace tarnholt::client
