#include "app/client/snapshot.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "app/client/hash_file.h"
#include "base/path.h"
#include "logger/logger.h"
#include "platform/atomic_file.h"
#include "platform/file_stat.h"
#include "platform/local_time.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSnapshotName = "launcher_snapshot.json";

struct OnDisk {
    int64_t size = 0;
    Time modified;
};

// Size and modification time (to the file system's full precision, shown in
// the local zone as Go's os.Stat gives it); nullopt for a missing file.
Result<std::optional<OnDisk>> statFile(const std::string& fullPath) {
    auto found = platform::StatFile(fullPath);
    if (!found) return Fail(found.error());
    if (!*found) return std::nullopt;
    OnDisk out;
    out.size = (*found)->size;
    const Time utc = Time::FromUnixNanos((*found)->modifiedUnixNanos);
    out.modified = utc.InOffset(platform::LocalUtcOffset(utc.unixSeconds));
    return out;
}

// The whole file; nullopt when there is none.
Result<std::optional<std::string>> readIfExists(const std::string& fullPath) {
    const auto path = PathFromUtf8(fullPath);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (status.type() == fs::file_type::directory)
        return Fail(Errorf("read {}: is a directory", fullPath));
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        if (fs::status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
        return Fail(Errorf("open {}: cannot open", fullPath));
    }
    // Sized from the file, read at once: a snapshot of a large client runs to
    // megabytes and is read on every start. Reading on to the end still
    // takes in whatever was appended since.
    const auto expected = fs::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<size_t>(expected) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(std::max<size_t>(used * 2, 64 * 1024));
        in.read(text.data() + used, static_cast<std::streamsize>(text.size() - used));
        used += static_cast<size_t>(in.gcount());
        if (in.bad() || (in.fail() && !in.eof()))
            return Fail(Errorf("read {}: input/output error", fullPath));
        if (in.eof()) break;
    }
    text.resize(used);
    return text;
}

}  // namespace

snapshot::snapshot(std::string base, std::string clientName)
    : base_(std::move(base)),
      file_(PathToUtf8(PathFromUtf8(base_) / PathFromUtf8(clientName) / kSnapshotName)) {}

std::string snapshot::fullPath(const std::string& path) const {
    // Like Go's filepath.Join: a leading "/" does not leave the home directory.
    std::string_view relative = path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return PathToUtf8(PathFromUtf8(base_) / PathFromUtf8(relative));
}

Status snapshot::Load() {
    try {
        auto text = readIfExists(file_);
        if (!text) return Fail(text.error());
        if (!*text) return {};
        std::vector<snapshotFile> entries;
        if (auto st = json::Unmarshal(**text, entries); !st) {
            // A file we cannot use would only be reported again on every run.
            std::error_code ec;
            fs::remove(PathFromUtf8(file_), ec);
            TLOG("snapshot file {} is corrupted: {}", file_, st.error());
            return {};
        }
        std::lock_guard lock(mu_);
        files_.reserve(files_.size() + entries.size());
        for (auto& entry : entries) {
            std::string key = entry.Path;
            files_[std::move(key)] = std::move(entry);
        }
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("load snapshot {}: {}", file_, e.what()));
    }
}

void snapshot::LoadSafe() {
    if (!Load()) TLOG("error loading snapshot {}", file_);
}

Result<snapshot::lookup> snapshot::Lookup(const std::string& path) {
    try {
        lookup out;
        out.fullPath = fullPath(path);
        auto onDisk = statFile(out.fullPath);
        if (!onDisk) return Fail(onDisk.error());
        if (!*onDisk) {
            out.known = true;
            return out;
        }
        out.size = (*onDisk)->size;
        out.modified = (*onDisk)->modified;
        std::lock_guard lock(mu_);
        if (auto it = files_.find(path); it != files_.end()) {
            const snapshotFile& known = it->second;
            if (!known.MD5.empty() && known.Size == out.size &&
                known.LastModified == out.modified) {
                out.known = true;
                out.md5 = known.MD5;
            }
        }
        return out;
    } catch (const std::exception& e) {
        return Fail(Errorf("md5 of {}: {}", path, e.what()));
    }
}

void snapshot::Learn(const std::string& path, const lookup& seen, const Result<std::string>& md5) {
    std::lock_guard lock(mu_);
    dirty_ = true;
    if (!md5) {
        files_.erase(path);
        return;
    }
    files_[path] = snapshotFile{path, seen.modified, *md5, seen.size};
}

Result<std::string> snapshot::FileMd5(const std::string& path) {
    auto seen = Lookup(path);
    if (!seen) return Fail(seen.error());
    if (seen->known) return seen->md5;
    auto md5 = hashFile(seen->fullPath);
    Learn(path, *seen, md5);
    return md5;
}

std::string snapshot::FileMd5Cached(const std::string& path, bool check) {
    try {
        if (check) {
            std::error_code ec;
            const auto status = fs::status(PathFromUtf8(fullPath(path)), ec);
            if (ec || status.type() == fs::file_type::not_found) return {};
        }
        std::lock_guard lock(mu_);
        auto it = files_.find(path);
        return it == files_.end() ? std::string() : it->second.MD5;
    } catch (const std::exception&) {
        return {};
    }
}

Status snapshot::RememberMd5(const std::string& path, const std::string& md5) {
    try {
        auto onDisk = statFile(fullPath(path));
        if (!onDisk) return Fail(onDisk.error());
        if (!*onDisk) return {};
        std::lock_guard lock(mu_);
        dirty_ = true;
        files_[path] = snapshotFile{path, (*onDisk)->modified, md5, (*onDisk)->size};
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("remember md5 of {}: {}", path, e.what()));
    }
}

void snapshot::Forgot(const std::string& path) {
    std::lock_guard lock(mu_);
    dirty_ = true;
    files_.erase(path);
}

Status snapshot::Save() {
    try {
        std::lock_guard lock(mu_);
        if (!dirty_) return {};
        // In path order, so that the file reads the same for the same files.
        std::vector<const snapshotFile*> ordered;
        ordered.reserve(files_.size());
        for (const auto& [path, entry] : files_) ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(),
                  [](const snapshotFile* a, const snapshotFile* b) { return a->Path < b->Path; });
        std::vector<snapshotFile> entries;
        entries.reserve(ordered.size());
        for (const snapshotFile* entry : ordered) entries.push_back(*entry);
        auto text = json::MarshalIndent(entries);
        if (!text) return Fail(text.error());
        if (auto st = platform::WriteFileAtomic(file_, *text); !st) return st;
        dirty_ = false;
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("save snapshot {}: {}", file_, e.what()));
    }
}

void snapshot::SaveSafe() {
    if (auto st = Save(); !st) TLOG("error saving snapshot {}: {}", file_, st.error());
}

}  // namespace tarnholt::client
