// downPrepare: which files of the list must be fetched, decided by MD5
// through the snapshot, so an unchanged client starts without reading much.
//
// The list is walked in order, answering what the snapshot can; the files it
// cannot answer are hashed on every core, and the answers are then taken in
// list order again, so the tasks, the snapshot and the first error are what
// one file after another would give.
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

#include <algorithm>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/parallel_hash.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "base/read_file.h"
#include "glob/glob.h"

namespace tarnholt::client {
namespace {

// A listed file whose fate the walk could not settle alone: fetched outright,
// or compared once its hash is known.
struct pendingFile {
    model::CdnFile entry;
    bool fetch = false;
    size_t job = 0;
    // Not hashed for itself: its remembered MD5 is wanted, which the job's
    // outcome replaces.
    bool cachedOnly = false;
};

class verifyWalk {
public:
    verifyWalk(Client& client, const ContextPtr& ctx) : client_(client), ctx_(ctx) {}

    Status Run();

private:
    Status walkList();
    Status verify(const model::CdnFile& entry);
    Status settle();
    size_t jobFor(const std::string& path, const snapshot::lookup& seen);

    Client& client_;
    const ContextPtr& ctx_;
    std::vector<pendingFile> pending_;
    std::vector<hashJob> jobs_;
    std::vector<std::pair<std::string, snapshot::lookup>> looked_;  // by job
    std::unordered_map<std::string, size_t> jobByPath_;
};

Status verifyWalk::Run() {
    Status walked = walkList();
    hashInParallel(ctx_, jobs_, hashWorkers());
    if (auto settled = settle(); !settled) return settled;
    return walked;
}

Status verifyWalk::walkList() {
    const std::string assetsArchive = client_.version + "/assets.zip";
    for (const model::CdnFile& entry : client_.files) {
        if (entry.Contents.empty()) {
            // The assets archive itself is judged by its marker, after the walk;
            // listed with its members, those are checked here like any archive's.
            if (entry.Path == assetsArchive) continue;
            if (auto st = verify(entry); !st) return st;
            continue;
        }
        const std::string folder(model::ArchiveFolder(entry.Path));
        std::error_code ec;
        const bool exists = std::filesystem::exists(PathFromUtf8(client_.homePath(folder)), ec);
        if (ec) return Fail(Errorf("stat {}: {}", client_.homePath(folder), ec.message()));
        if (!exists) {
            pending_.push_back({entry, true});
            continue;
        }
        for (const model::CdnFile& member : entry.Contents) {
            model::CdnFile placed = member;
            placed.Path = folder + "/" + member.Path;
            if (auto st = verify(placed); !st) return st;
        }
    }
    return {};
}

Status verifyWalk::verify(const model::CdnFile& entry) {
    if (auto cancelled = ctx_->Err()) return Fail(*cancelled);
    const Manifest& manifest = *client_.manifest;
    bool unzipSource = false;
    if (entry.Path.ends_with(".zip")) {
        for (const unzipEntry& u : manifest.Unzip)
            unzipSource = unzipSource || u.Source == entry.Path;
    }
    bool skipVerify = false;
    for (const std::string& pattern : manifest.FilesSkipVerify) {
        if (glob::Match(pattern, entry.Path)) {
            skipVerify = true;
            break;
        }
    }

    if (unzipSource || skipVerify) {
        if (auto waiting = jobByPath_.find(entry.Path); waiting != jobByPath_.end()) {
            pending_.push_back({entry, false, waiting->second, true});
            return {};
        }
        // An extracted source is gone from disk; its remembered MD5 is what keeps it from coming again.
        if (client_.snapshot->FileMd5Cached(entry.Path, !unzipSource) != entry.MD5)
            pending_.push_back({entry, true});
        return {};
    }

    auto seen = client_.snapshot->Lookup(entry.Path);
    if (!seen) return Fail(Wrapf(seen.error(), "verifying file {}: {}", entry.Path));
    if (seen->known) {
        if (seen->md5 != entry.MD5) pending_.push_back({entry, true});
        return {};
    }
    pending_.push_back({entry, false, jobFor(entry.Path, *seen)});
    return {};
}

size_t verifyWalk::jobFor(const std::string& path, const snapshot::lookup& seen) {
    // A path listed twice is read once, as the second look would have found it remembered.
    auto [it, added] = jobByPath_.try_emplace(path, jobs_.size());
    if (added) {
        jobs_.push_back({seen.fullPath, seen.size, pending_.size()});
        looked_.emplace_back(path, seen);
    }
    return it->second;
}

Status verifyWalk::settle() {
    std::vector<bool> learnt(jobs_.size(), false);
    for (pendingFile& file : pending_) {
        if (file.fetch) {
            client_.addTask(file.entry);
            continue;
        }
        hashJob& job = jobs_[file.job];
        if (!job.md5 || job.interrupted) return Fail(*ctx_->Err());
        const auto& [path, seen] = looked_[file.job];
        if (!learnt[file.job]) {
            client_.snapshot->Learn(path, seen, *job.md5);
            learnt[file.job] = true;
        }
        if (!*job.md5) return Fail(Wrapf(job.md5->error(), "verifying file {}: {}", path));
        if (**job.md5 != file.entry.MD5) client_.addTask(file.entry);
    }
    return {};
}

}  // namespace

void Client::addTask(const model::CdnFile& entry) {
    downtask task;
    task.in = entry;
    task.out = homePath(entry.Path);
    task.loadResume();
    tasks.push_back(std::move(task));
}

Status Client::downPrepare(const ContextPtr& ctx) {
    if (auto verified = verifyWalk(*this, ctx).Run(); !verified) return verified;

    const std::string assetsArchive = version + "/assets.zip";
    if (auto assets = files.GetFile(assetsArchive)) {
        auto marker = ReadWholeFile(homePath(version + "/assets/assets.md5"));
        if (!marker && !marker.error().Is(ErrorKind::NotFound)) return Fail(marker.error());
        // The walk may already want the archive: its folder was missing.
        const std::string out = homePath(assetsArchive);
        const bool planned = std::any_of(tasks.begin(), tasks.end(),
                                         [&](const downtask& t) { return t.out == out; });
        if ((!marker || *marker != assets->MD5) && !planned) addTask(*assets);
    }

    for (const downtask& task : tasks) downTotalBytes += task.remainingBytes();
    downFilesPlanned = static_cast<int64_t>(tasks.size());
    return {};
}

}  // namespace tarnholt::client
