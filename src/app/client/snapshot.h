// What the launcher last knew of each file of a client, so that verifying
// thousands of files hashes only those whose size or modification time moved.
// Kept in <home>/<client>/launcher_snapshot.json; one object per preparation
// run, shared by its download and verification workers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "base/error.h"
#include "base/time.h"
#include "json/json.h"
#include "model/time_json.h"

namespace tarnholt::client {

struct SnapshotFile {
    std::string path;  // relative to the home directory, "/" between elements
    Time last_modified;
    std::string md5;  // 32 lower-case hex digits
    int64_t size = 0;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("path", &SnapshotFile::path),
                               json::Field("last_modified", &SnapshotFile::last_modified),
                               json::Field("md5", &SnapshotFile::md5),
                               json::Field("size", &SnapshotFile::size));
    }
};

class Snapshot {
public:
    // `base` is the launcher home directory and `clientName` the client's
    // folder in it (UTF-8); paths given to the methods are relative to `base`.
    Snapshot(std::string base, std::string client_name);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const std::string& Base() const { return base_; }
    // The snapshot file's full path.
    const std::string& File() const { return file_; }

    // Adds the file's entries to what is remembered. A missing file is an
    // empty snapshot; an undecodable one is deleted (and logged) and counts as
    // empty. Only a file that cannot be read is an error.
    Status Load();
    // Load, logging a failure instead of returning it.
    void LoadSafe();

    // The file's MD5: the remembered one while size and modification time are
    // what they were, else freshly computed and remembered. A missing file
    // gives "" and leaves the entry alone.
    Result<std::string> FileMd5(const std::string& path);

    // FileMd5 in two steps, so that many files can be hashed at once without
    // holding the snapshot: Lookup answers from what is remembered when it
    // can, and Learn records what hashing a file it could not answer gave.
    struct LookupResult {
        bool known = false;  // `md5` is the answer; a missing file gives ""
        std::string md5;
        std::string full_path;  // the file to hash when not known
        int64_t size = 0;
        Time modified;
    };
    Result<LookupResult> Lookup(const std::string& path);
    // A failed hash forgets the file, as FileMd5 does.
    void Learn(const std::string& path, const LookupResult& seen, const Result<std::string>& md5);
    // The remembered MD5 without looking at the file, except that with `check`
    // a file that cannot be stat'ed gives "".
    std::string FileMd5Cached(const std::string& path, bool check);
    // Remembers `md5` for the file as it is now (e.g. just downloaded and
    // checked). Nothing happens for a missing file.
    Status RememberMd5(const std::string& path, const std::string& md5);
    void Forgot(const std::string& path);

    // Writes the file, replacing it atomically, when anything changed since
    // the last successful Save. The client folder must exist.
    Status Save();
    // Save, logging a failure instead of returning it.
    void SaveSafe();

private:
    std::string FullPath(const std::string& path) const;

    std::string base_;
    std::string file_;

    std::mutex mu_;
    // By Path. Hashed, not ordered: a warm run looks up every listed file.
    std::unordered_map<std::string, SnapshotFile> files_;
    bool dirty_ = false;
};

}  // namespace tarnholt::client
