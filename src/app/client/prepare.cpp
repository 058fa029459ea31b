// downPrepare: which files of the list must be fetched, decided by MD5
// through the snapshot, so an unchanged client starts without reading much.
#include <filesystem>
#include <set>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "base/read_file.h"
#include "glob/glob.h"

namespace tarnholt::client {

void Client::addTask(const model::CdnFile& entry) {
    downtask task;
    task.in = entry;
    task.out = homePath(entry.Path);
    task.loadResume();
    tasks.push_back(std::move(task));
}

Status Client::downPrepare(const ContextPtr& ctx) {
    const std::string assetsArchive = version + "/assets.zip";
    const std::set<std::string, std::less<>> ignore{assetsArchive};
    Status recorded;

    auto verify = [&](const model::CdnFile& entry) {
        if (!recorded || ignore.contains(entry.Path)) return;
        if (auto cancelled = ctx->Err()) {
            recorded = Fail(*cancelled);
            return;
        }
        bool unzipSource = false;
        if (entry.Path.ends_with(".zip")) {
            for (const unzipEntry& u : manifest->Unzip) unzipSource = unzipSource || u.Source == entry.Path;
        }
        bool skipVerify = false;
        for (const std::string& pattern : manifest->FilesSkipVerify) {
            if (glob::Match(pattern, entry.Path)) {
                skipVerify = true;
                break;
            }
        }
        std::string md5;
        if (unzipSource || skipVerify) {
            // An extracted source is gone from disk; its remembered MD5 is what keeps it from coming again.
            md5 = snapshot->FileMd5Cached(entry.Path, !unzipSource);
        } else {
            auto hashed = snapshot->FileMd5(entry.Path);
            if (!hashed) {
                recorded = Fail(Wrapf(hashed.error(), "verifying file {}: {}", entry.Path));
                return;
            }
            md5 = std::move(*hashed);
        }
        if (md5 != entry.MD5) addTask(entry);
    };

    for (const model::CdnFile& entry : files) {
        if (!recorded) break;
        if (entry.Contents.empty()) {
            verify(entry);
            continue;
        }
        const std::string folder(model::ArchiveFolder(entry.Path));
        std::error_code ec;
        const bool exists = std::filesystem::exists(PathFromUtf8(homePath(folder)), ec);
        if (ec) {
            recorded = Fail(Errorf("stat {}: {}", homePath(folder), ec.message()));
            break;
        }
        if (!exists) {
            addTask(entry);
            continue;
        }
        for (const model::CdnFile& member : entry.Contents) {
            model::CdnFile placed = member;
            placed.Path = folder + "/" + member.Path;
            verify(placed);
        }
    }
    if (!recorded) return recorded;

    if (auto assets = files.GetFile(assetsArchive)) {
        auto marker = ReadWholeFile(homePath(version + "/assets/assets.md5"));
        if (!marker && !marker.error().Is(ErrorKind::NotFound)) return Fail(marker.error());
        if (!marker || *marker != assets->MD5) addTask(*assets);
    }

    for (const downtask& task : tasks) downTotalBytes += task.remainingBytes();
    downFilesPlanned = static_cast<int64_t>(tasks.size());
    return {};
}

}  // namespace tarnholt::client
