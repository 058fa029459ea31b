// DownPrepare: which files of the list must be fetched, decided by MD5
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

#include "app/client/manifest.h"
#include "app/client/parallel_hash.h"
#include "app/client/session.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "base/read_file.h"
#include "glob/glob.h"

namespace tarnholt::client {
namespace {

// A listed file whose fate the walk could not settle alone: fetched outright,
// or compared once its hash is known.
struct PendingFile {
    model::CdnFile entry;
    bool fetch = false;
    size_t job = 0;
    // Not hashed for itself: its remembered MD5 is wanted, which the job's
    // outcome replaces.
    bool cached_only = false;
};

class VerifyWalk {
public:
    VerifyWalk(Session& client, PreparationRun& run, const ContextPtr& ctx)
        : client_(client), run_(run), ctx_(ctx) {}

    Status Run();

private:
    Status WalkList();
    Status Verify(const model::CdnFile& entry);
    Status Settle();
    size_t JobFor(const std::string& path, const Snapshot::LookupResult& seen);

    Session& client_;
    PreparationRun& run_;
    const ContextPtr& ctx_;
    std::vector<PendingFile> pending_;
    std::vector<HashJob> jobs_;
    std::vector<std::pair<std::string, Snapshot::LookupResult>> looked_;  // by job
    std::unordered_map<std::string, size_t> job_by_path_;
};

Status VerifyWalk::Run() {
    Status walked = WalkList();
    HashInParallel(ctx_, jobs_, HashWorkers());
    TARNHOLT_RETURN_IF_ERROR(Settle());
    return walked;
}

Status VerifyWalk::WalkList() {
    const std::string assets_archive = client_.version + "/assets.zip";
    for (const model::CdnFile& entry : client_.files) {
        if (entry.contents.empty()) {
            // The assets archive itself is judged by its marker, after the walk;
            // listed with its members, those are checked here like any archive's.
            if (entry.path == assets_archive) continue;
            TARNHOLT_RETURN_IF_ERROR(Verify(entry));
            continue;
        }
        const std::string folder(model::ArchiveFolder(entry.path));
        std::error_code ec;
        const bool exists = std::filesystem::exists(PathFromUtf8(client_.HomePath(folder)), ec);
        if (ec) return Fail(Errorf("stat {}: {}", client_.HomePath(folder), ec.message()));
        if (!exists) {
            pending_.push_back({entry, true});
            continue;
        }
        for (const model::CdnFile& member : entry.contents) {
            model::CdnFile placed = member;
            placed.path = folder + "/" + member.path;
            TARNHOLT_RETURN_IF_ERROR(Verify(placed));
        }
    }
    return {};
}

Status VerifyWalk::Verify(const model::CdnFile& entry) {
    if (auto cancelled = ctx_->Err()) return Fail(*cancelled);
    const Manifest& manifest = *client_.manifest;
    bool unzip_source = false;
    if (entry.path.ends_with(".zip")) {
        for (const UnzipEntry& u : manifest.unzip)
            unzip_source = unzip_source || u.source == entry.path;
    }
    bool skip_verify = false;
    for (const std::string& pattern : manifest.files_skip_verify) {
        if (glob::Match(pattern, entry.path)) {
            skip_verify = true;
            break;
        }
    }

    if (unzip_source || skip_verify) {
        if (auto waiting = job_by_path_.find(entry.path); waiting != job_by_path_.end()) {
            pending_.push_back({entry, false, waiting->second, true});
            return {};
        }
        // An extracted source is gone from disk; its remembered MD5 is what keeps it from coming again.
        if (run_.snapshot->FileMd5Cached(entry.path, !unzip_source) != entry.md5)
            pending_.push_back({entry, true});
        return {};
    }

    TARNHOLT_ASSIGN_OR_RETURN(auto seen, run_.snapshot->Lookup(entry.path), "verifying file {}: {}",
                              entry.path);
    if (seen.known) {
        if (seen.md5 != entry.md5) pending_.push_back({entry, true});
        return {};
    }
    pending_.push_back({entry, false, JobFor(entry.path, seen)});
    return {};
}

size_t VerifyWalk::JobFor(const std::string& path, const Snapshot::LookupResult& seen) {
    // A path listed twice is read once, as the second look would have found it remembered.
    auto [it, added] = job_by_path_.try_emplace(path, jobs_.size());
    if (added) {
        jobs_.push_back({seen.full_path, seen.size, pending_.size()});
        looked_.emplace_back(path, seen);
    }
    return it->second;
}

Status VerifyWalk::Settle() {
    std::vector<bool> learnt(jobs_.size(), false);
    for (PendingFile& file : pending_) {
        if (file.fetch) {
            client_.AddTask(run_, file.entry);
            continue;
        }
        HashJob& job = jobs_[file.job];
        if (!job.md5 || job.interrupted) return Fail(*ctx_->Err());
        const auto& [path, seen] = looked_[file.job];
        if (!learnt[file.job]) {
            run_.snapshot->Learn(path, seen, *job.md5);
            learnt[file.job] = true;
        }
        if (!*job.md5) return Fail(Wrapf(job.md5->error(), "verifying file {}: {}", path));
        if (**job.md5 != file.entry.md5) client_.AddTask(run_, file.entry);
    }
    return {};
}

}  // namespace

void Session::AddTask(PreparationRun& run, const model::CdnFile& entry) const {
    DownloadTask task;
    task.in = entry;
    task.out = HomePath(entry.path);
    task.LoadResume();
    run.tasks.push_back(std::move(task));
}

Status Session::DownPrepare(const ContextPtr& ctx, PreparationRun& run) {
    TARNHOLT_RETURN_IF_ERROR(VerifyWalk(*this, run, ctx).Run());

    const std::string assets_archive = version + "/assets.zip";
    if (auto assets = files.GetFile(assets_archive)) {
        auto marker = ReadWholeFile(HomePath(version + "/assets/assets.md5"));
        if (!marker && !marker.error().Is(ErrorKind::kNotFound)) return Fail(marker.error());
        // The walk may already want the archive: its folder was missing.
        const std::string out = HomePath(assets_archive);
        const bool planned = std::any_of(run.tasks.begin(), run.tasks.end(),
                                         [&](const DownloadTask& t) { return t.out == out; });
        if ((!marker || *marker != assets->md5) && !planned) AddTask(run, *assets);
    }

    for (const DownloadTask& task : run.tasks) run.total_bytes += task.RemainingBytes();
    run.files_planned = static_cast<int64_t>(run.tasks.size());
    return {};
}

}  // namespace tarnholt::client
