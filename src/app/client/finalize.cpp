// downFinalize: extract what this run fetched, record the installed assets,
// and delete files the recipe's clean-up rules do not allow.
#include <algorithm>
#include <filesystem>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/safe_path.h"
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
bool liesWithin(const std::filesystem::path& file, const std::filesystem::path& home) {
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    const auto realHome = std::filesystem::weakly_canonical(home, ec);
    if (ec) return false;
    const auto rel = real.lexically_relative(realHome);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

Status Client::downFinalize(const ContextPtr&) {
    for (const downtask& task : tasks) {
        const std::string& path = task.in.Path;
        const bool assets = path == version + "/assets.zip";
        if (assets) {
            if (auto done = unzipAndRemove(task.out, homePath(version)); !done) return done;
            if (auto written = platform::WriteFileAtomic(homePath(version + "/assets/assets.md5"),
                                                         task.in.MD5, 0666);
                !written)
                return written;
        } else if (path.ends_with(".zip")) {
            for (const unzipEntry& entry : manifest->Unzip) {
                if (entry.Source != path) continue;
                if (!isSafeRelativePath(entry.Target))
                    return Fail(Errorf("unsafe unzip target {}", entry.Target));
                const std::string destination = homePath(entry.Target);
                if (auto done = unzipAndRemove(task.out, destination); !done) {
                    // Its remembered sum would keep a damaged archive from coming again.
                    snapshot->Forgot(path);
                    return Fail(
                        Wrapf(done.error(), "extract {} to {} error: {}", task.out, destination));
                }
                break;
            }
        }
        // The assets archive is extracted once, above, even when it lists members.
        if (!assets && !task.in.Contents.empty()) {
            if (auto done = unzipAndRemove(task.out, std::string(model::ArchiveFolder(task.out)));
                !done) {
                snapshot->Forgot(path);
                return done;
            }
        }
    }
    if (auto allowed = allowRunningListed(); !allowed) return allowed;
    return removeForbiddenFiles();
}

Status Client::allowRunningListed() {
    // The list is the only way a plain file's mode reaches the player.
    for (const model::CdnFile& entry : files.Flatten()) {
        if (!entry.Executable) continue;
        const std::string full = homePath(entry.Path);
        auto stat = platform::StatFile(full);
        if (!stat || !*stat || !(*stat)->regular || (*stat)->executable) continue;
        if (auto allowed = platform::AllowRunning(full); !allowed) return allowed;
    }
    return {};
}

Status Client::removeForbiddenFiles() {
    // Related with both sides cleaned, as Go's filepath.Rel does: a home
    // spelled another way must not make listed files look foreign.
    const auto home = CleanPath(PathFromUtf8(Home));
    for (const std::string& pattern : manifest->FilesVerify) {
        auto [base, rest] = glob::SplitPattern(pattern);
        // A rule may only police folders inside the home directory.
        if (!isSafeRelativePath(base)) return Fail(Errorf("unsafe clean-up rule {}", pattern));
        const std::string folder = homePath(base);
        auto matches = glob::ListFiles(folder, rest);
        if (!matches) return Fail(matches.error());
        for (const std::string& match : *matches) {
            const auto full = CleanPath(PathFromUtf8(folder) / PathFromUtf8(match));
            const auto relative = full.lexically_relative(home);
            if (relative.empty())
                return Fail(Errorf("Rel: can't make {} relative to {}", PathToUtf8(full), Home));
            std::string rel = PathToUtf8(relative);
            std::replace(rel.begin(), rel.end(), '\\', '/');
            if (files.GetFile(rel)) continue;
            if (!liesWithin(full, home)) {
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
