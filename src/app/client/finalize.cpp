// DownFinalize: extract what this run fetched, record the installed assets,
// and delete files the recipe's clean-up rules do not allow.
#include <algorithm>
#include <filesystem>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "app/client/session.h"
#include "app/client/snapshot.h"
#include "app/client/unzip.h"
#include "base/path.h"
#include "glob/glob.h"
#include "logger/logger.h"
#include "platform/atomic_file.h"
#include "platform/file_stat.h"

namespace tarnholt::client {

namespace {

// A listing follows links to folders, and a link may lead out of the home
// directory; nothing out there is ours to delete.
bool LiesWithin(const std::filesystem::path& file, const std::filesystem::path& home) {
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    const auto real_home = std::filesystem::weakly_canonical(home, ec);
    if (ec) return false;
    const auto rel = real.lexically_relative(real_home);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

Status Session::DownFinalize(const ContextPtr&, PreparationRun& run) {
    for (const DownloadTask& task : run.tasks) {
        const std::string& path = task.in.path;
        const bool assets = path == version + "/assets.zip";
        if (assets) {
            TARNHOLT_RETURN_IF_ERROR(UnzipAndRemove(task.out, HomePath(version)));
            TARNHOLT_RETURN_IF_ERROR(platform::WriteFileAtomic(
                HomePath(version + "/assets/assets.md5"), task.in.md5, 0666));
        } else if (path.ends_with(".zip")) {
            for (const UnzipEntry& entry : manifest->unzip) {
                if (entry.source != path) continue;
                if (!IsSafeRelativePath(entry.target))
                    return Fail(Errorf("unsafe unzip target {}", entry.target));
                const std::string destination = HomePath(entry.target);
                if (auto done = UnzipAndRemove(task.out, destination); !done) {
                    // Its remembered sum would keep a damaged archive from coming again.
                    run.snapshot->Forgot(path);
                    return Fail(
                        Wrapf(done.error(), "extract {} to {} error: {}", task.out, destination));
                }
                break;
            }
        }
        // The assets archive is extracted once, above, even when it lists members.
        if (!assets && !task.in.contents.empty()) {
            if (auto done = UnzipAndRemove(task.out, std::string(model::ArchiveFolder(task.out)));
                !done) {
                run.snapshot->Forgot(path);
                return done;
            }
        }
    }
    TARNHOLT_RETURN_IF_ERROR(AllowRunningListed());
    return RemoveForbiddenFiles();
}

Status Session::AllowRunningListed() {
    // The list is the only way a plain file's mode reaches the player.
    for (const model::CdnFile& entry : files.Flatten()) {
        if (!entry.executable) continue;
        const std::string full = HomePath(entry.path);
        auto stat = platform::StatFile(full);
        if (!stat || !*stat || !(*stat)->regular || (*stat)->executable) continue;
        TARNHOLT_RETURN_IF_ERROR(platform::AllowRunning(full));
    }
    return {};
}

Status Session::RemoveForbiddenFiles() {
    // Related with both sides cleaned, as Go's filepath.Rel does: a home
    // spelled another way must not make listed files look foreign.
    const auto clean_home = CleanPath(PathFromUtf8(home));
    for (const std::string& pattern : manifest->files_verify) {
        auto [base, rest] = glob::SplitPattern(pattern);
        // A rule may only police folders inside the home directory.
        if (!IsSafeRelativePath(base)) return Fail(Errorf("unsafe clean-up rule {}", pattern));
        const std::string folder = HomePath(base);
        TARNHOLT_ASSIGN_OR_RETURN(auto matches, glob::ListFiles(folder, rest));
        for (const std::string& match : matches) {
            const auto full = CleanPath(PathFromUtf8(folder) / PathFromUtf8(match));
            const auto relative = full.lexically_relative(clean_home);
            if (relative.empty())
                return Fail(Errorf("Rel: can't make {} relative to {}", PathToUtf8(full), home));
            std::string rel = PathToUtf8(relative);
            std::replace(rel.begin(), rel.end(), '\\', '/');
            if (files.GetFile(rel)) continue;
            if (!LiesWithin(full, clean_home)) {
                TLOG("file {} was left alone: it lies outside the home directory",
                     PathToUtf8(full));
                continue;
            }
            std::error_code ec;
            if (!std::filesystem::remove(full, ec) || ec) {
                if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
                return Fail(Errorf("error removing not allowed file {}: {}", PathToUtf8(full),
                                   ec.message()));
            }
            TLOG("file {} was removed as it violates rule {}", PathToUtf8(full), pattern);
        }
    }
    return {};
}

}  // namespace tarnholt::client
