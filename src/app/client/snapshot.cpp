/*
 * Remembers the MD5 of files together with the size and modification time they had, so that
 * unchanged files need not be read again. Load fills the map from disk, Lookup answers from it,
 * Learn and RememberMd5 update it, and Save writes it back when something changed. The map and the
 * dirty flag are guarded by `mu_`, which is not held while a file is being hashed.
 */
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
Result<std::optional<OnDisk>> StatFile(const std::string& full_path) {
    TARNHOLT_ASSIGN_OR_RETURN(auto found, platform::StatFile(full_path));
    if (!found) return std::nullopt;
    OnDisk out;
    out.size = found->size;
    const Time utc = Time::FromUnixNanos(found->modified_unix_nanos);
    // The offset is the one in force at the file's own time, not at present, so it does not shift
    // with the season in which the file is looked at.
    out.modified = utc.InOffset(platform::LocalUtcOffset(utc.unix_seconds));
    return out;
}

// The whole file; nullopt when there is none.
Result<std::optional<std::string>> ReadIfExists(const std::string& full_path) {
    const auto path = PathFromUtf8(full_path);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (status.type() == fs::file_type::directory)
        return Fail(Errorf("read {}: is a directory", full_path));
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        // The file may vanish between the first status call and the open; that still counts as
        // missing, not as an error.
        if (fs::status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
        return Fail(Errorf("open {}: cannot open", full_path));
    }
    // Sized from the file, read at once: a snapshot of a large client runs to
    // megabytes and is read on every start. Reading on to the end still
    // takes in whatever was appended since.
    const auto expected = fs::file_size(path, ec);
    // The extra byte makes the first read come up short and meet the end: 1000 bytes are read into
    // 1001, then trimmed. If the size is unknown, the buffer starts empty and the loop gives it 64
    // KiB.
    std::string text(ec ? 0 : static_cast<size_t>(expected) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(std::max<size_t>(used * 2, 64 * 1024));
        in.read(text.data() + used, static_cast<std::streamsize>(text.size() - used));
        used += static_cast<size_t>(in.gcount());
        // A read that meets the end sets the fail bit as well as the eof bit, so failure counts as
        // an error only without eof.
        if (in.bad() || (in.fail() && !in.eof()))
            return Fail(Errorf("read {}: input/output error", full_path));
        if (in.eof()) break;
    }
    text.resize(used);
    return text;
}

}  // namespace

// Only works out the paths; nothing is read until Load. `file_` is built from `base_`, so `base_`
// must stay declared before it.
Snapshot::Snapshot(std::string base, std::string client_name)
    : base_(std::move(base)),
      file_(PathToUtf8(PathFromUtf8(base_) / PathFromUtf8(client_name) / kSnapshotName)) {}

std::string Snapshot::FullPath(const std::string& path) const {
    // Like Go's filepath.Join: a leading "/" does not leave the home directory.
    std::string_view relative = path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return PathToUtf8(PathFromUtf8(base_) / PathFromUtf8(relative));
}

// A missing or undecodable file leaves the map as it was and counts as success. Only a failed read
// or an exception is returned as an error.
Status Snapshot::Load() {
    try {
        TARNHOLT_ASSIGN_OR_RETURN(const std::optional<std::string> text, ReadIfExists(file_));
        if (!text) return {};
        std::vector<SnapshotFile> entries;
        if (auto st = json::Unmarshal(*text, entries); !st) {
            // A file we cannot use would only be reported again on every run.
            std::error_code ec;
            fs::remove(PathFromUtf8(file_), ec);
            TLOG("snapshot file {} is corrupted: {}", file_, st.error());
            return {};
        }
        // Decoding is finished by now, so the lock covers only the merge. A loaded entry replaces
        // one of the same path, and `dirty_` stays as it was because these entries came from the
        // disk.
        std::lock_guard lock(mu_);
        files_.reserve(files_.size() + entries.size());
        for (auto& entry : entries) {
            // The path is needed twice, as the key and inside the entry, so it is copied before
            // the entry is moved.
            std::string key = entry.path;
            files_[std::move(key)] = std::move(entry);
        }
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("load snapshot {}: {}", file_, e.what()));
    }
}

void Snapshot::LoadSafe() {
    if (!Load()) TLOG("error loading snapshot {}", file_);
}

// Has three outcomes. A missing file is known with an empty MD5, which differs from any real
// checksum. A file matching its entry is known with the remembered MD5. Otherwise `known` stays
// false, and the size and time found are handed back for Learn.
Result<Snapshot::LookupResult> Snapshot::Lookup(const std::string& path) {
    try {
        LookupResult out;
        out.full_path = FullPath(path);
        TARNHOLT_ASSIGN_OR_RETURN(auto on_disk, StatFile(out.full_path));
        if (!on_disk) {
            out.known = true;
            return out;
        }
        out.size = on_disk->size;
        out.modified = on_disk->modified;
        std::lock_guard lock(mu_);
        if (auto it = files_.find(path); it != files_.end()) {
            const SnapshotFile& known = it->second;
            // Size and time must both match; an entry without an MD5 is treated as not remembered.
            if (!known.md5.empty() && known.size == out.size &&
                known.last_modified == out.modified) {
                out.known = true;
                out.md5 = known.md5;
            }
        }
        return out;
    } catch (const std::exception& e) {
        return Fail(Errorf("md5 of {}: {}", path, e.what()));
    }
}

// `seen` must come from a Lookup made before the hashing. If the file changes meanwhile, the older
// size and time are stored, the next Lookup finds a mismatch and the file is hashed again. A
// failed hash drops the entry, so no stale MD5 remains.
void Snapshot::Learn(const std::string& path, const LookupResult& seen,
                     const Result<std::string>& md5) {
    std::lock_guard lock(mu_);
    dirty_ = true;
    if (!md5) {
        files_.erase(path);
        return;
    }
    files_[path] = SnapshotFile{path, seen.modified, *md5, seen.size};
}

Result<std::string> Snapshot::FileMd5(const std::string& path) {
    TARNHOLT_ASSIGN_OR_RETURN(auto seen, Lookup(path));
    if (seen.known) return seen.md5;
    // Hashing runs without the lock, so two callers asking for the same new file may both read it.
    auto md5 = HashFile(seen.full_path);
    Learn(path, seen, md5);
    return md5;
}

// Returns what is remembered without comparing size or time. With `check` the file must at least
// exist; without it, the MD5 of a file since deleted is still given. An empty string means no
// answer.
std::string Snapshot::FileMd5Cached(const std::string& path, bool check) {
    try {
        if (check) {
            std::error_code ec;
            const auto status = fs::status(PathFromUtf8(FullPath(path)), ec);
            if (ec || status.type() == fs::file_type::not_found) return {};
        }
        std::lock_guard lock(mu_);
        auto it = files_.find(path);
        return it == files_.end() ? std::string() : it->second.md5;
    } catch (const std::exception&) {
        return {};
    }
}

// Takes the caller's word for the MD5 and pairs it with the file's present size and time, so call
// it once the file is in its final form. A missing file changes nothing.
Status Snapshot::RememberMd5(const std::string& path, const std::string& md5) {
    try {
        TARNHOLT_ASSIGN_OR_RETURN(auto on_disk, StatFile(FullPath(path)));
        if (!on_disk) return {};
        std::lock_guard lock(mu_);
        dirty_ = true;
        files_[path] = SnapshotFile{path, on_disk->modified, md5, on_disk->size};
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("remember md5 of {}: {}", path, e.what()));
    }
}

void Snapshot::Forgot(const std::string& path) {
    std::lock_guard lock(mu_);
    dirty_ = true;
    files_.erase(path);
}

Status Snapshot::Save() {
    try {
        // Held through the write, so no change can slip in between the copying of the entries and
        // the clearing of `dirty_`. It also keeps the pointers in `ordered` valid.
        std::lock_guard lock(mu_);
        if (!dirty_) return {};
        // In path order, so that the file reads the same for the same files.
        std::vector<const SnapshotFile*> ordered;
        ordered.reserve(files_.size());
        for (const auto& [path, entry] : files_) ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(),
                  [](const SnapshotFile* a, const SnapshotFile* b) { return a->path < b->path; });
        std::vector<SnapshotFile> entries;
        entries.reserve(ordered.size());
        for (const SnapshotFile* entry : ordered) entries.push_back(*entry);
        TARNHOLT_ASSIGN_OR_RETURN(auto text, json::MarshalIndent(entries));
        TARNHOLT_RETURN_IF_ERROR(platform::WriteFileAtomic(file_, text));
        // Reached only after the write succeeded; after a failure the flag stays set and the next
        // Save tries again.
        dirty_ = false;
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("save snapshot {}: {}", file_, e.what()));
    }
}

void Snapshot::SaveSafe() {
    if (auto st = Save(); !st) TLOG("error saving snapshot {}: {}", file_, st.error());
}

}  // namespace tarnholt::client
