/*
 * Prepares and serves the demo content. Publish writes the demo source, adds the launcher's build
 * if one is given, runs the publish code over the result and then slows down one large file;
 * Routes passes requests to the tree server. The order matters: the launcher has to be in the
 * source folder before publishing reads it.
 */
#include "delivery.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "base/path.h"
#include "client_content.h"
#include "platform/target.h"
#include "publish/platforms.h"
#include "publish/publish.h"

namespace tarnholt::devnet {
namespace {

namespace fs = std::filesystem;

// Appended to the offered build: the executable still runs, its MD5 differs.
constexpr std::string_view kUpdateMark = "\n# tarnholt-devnet: offered update\n";

// The mark goes after the last byte of the copy. An empty source file is reported as a failure,
// because streaming an empty buffer sets the output's fail bit.
Status CopyLauncher(const fs::path& from, const fs::path& to, bool offer_update) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    std::ifstream in(from, std::ios::binary);
    if (!in) return Fail(Errorf("cannot read the launcher {}", PathToUtf8(from)));
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (offer_update)
        out.write(kUpdateMark.data(), static_cast<std::streamsize>(kUpdateMark.size()));
    out.close();
    if (in.bad() || !out || ::chmod(PathToUtf8(to).c_str(), 0755) != 0)
        return Fail(Errorf("cannot copy the launcher {} to {}", PathToUtf8(from), PathToUtf8(to)));
    return {};
}

}  // namespace

// The tree server's root is built from the member data_, the parameter having been moved from;
// this relies on data_ being declared before server_.
DeliveryService::DeliveryService(fs::path data, std::string cdn_base)
    : data_(std::move(data)), cdn_base_(std::move(cdn_base)), server_(data_ / "cdn") {}

Status DeliveryService::Publish(const std::optional<fs::path>& launcher, bool offer_update) {
    const fs::path source = data_ / "source";
    TARNHOLT_RETURN_IF_ERROR(WriteDemoSource(source));
    if (launcher) {
        const std::string key = fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
        const publish::Platform* p = publish::FindPlatform(key);
        // Without a platform entry there is no folder or file name to put the build under.
        if (!p) return Fail(Errorf("no launcher document entry for this platform ({})", key));
        const fs::path build =
            source / "launcher" / std::string(p->key) / std::string(p->launcher_name);
        TARNHOLT_RETURN_IF_ERROR(CopyLauncher(*launcher, build, offer_update));
    }

    TARNHOLT_ASSIGN_OR_RETURN(auto report, publish::Publish({source, data_ / "cdn", cdn_base_}),
                              "publish the demo clients: {}");
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "tarnholt-devnet: publish: %s\n", warning.c_str());

    // The slow file's address is known only from the published record. The throttle wants the part
    // below the base: ".../cdn/x/y" with base ".../cdn" becomes "x/y".
    auto vale = report.documents.find("vale");
    if (vale != report.documents.end())
        for (const model::CdnFile& f : vale->second.combined.files)
            if (f.path == kSlowFilePath && f.url.starts_with(cdn_base_ + "/"))
                server_.Throttle(f.url.substr(cdn_base_.size() + 1), kSlowFileRate);
    return {};
}

void DeliveryService::Routes(httplib::Server& server, const std::string& prefix) {
    server_.Routes(server, prefix);
}

}  // namespace tarnholt::devnet
