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

struct snapshotFile {
    std::string Path;  // relative to the home directory, "/" between elements
    Time LastModified;
    std::string MD5;  // 32 lower-case hex digits
    int64_t Size = 0;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("path", &snapshotFile::Path),
                               json::field("last_modified", &snapshotFile::LastModified),
                               json::field("md5", &snapshotFile::MD5),
                               json::field("size", &snapshotFile::Size));
    }
};

class snapshot {
public:
    // `base` is the launcher home directory and `clientName` the client's
    // folder in it (UTF-8); paths given to the methods are relative to `base`.
    snapshot(std::string base, std::string clientName);
    snapshot(const snapshot&) = delete;
    snapshot& operator=(const snapshot&) = delete;

    const std::string& base() const { return base_; }
    // The snapshot file's full path.
    const std::string& file() const { return file_; }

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
    struct lookup {
        bool known = false;  // `md5` is the answer; a missing file gives ""
        std::string md5;
        std::string fullPath;  // the file to hash when not known
        int64_t size = 0;
        Time modified;
    };
    Result<lookup> Lookup(const std::string& path);
    // A failed hash forgets the file, as FileMd5 does.
    void Learn(const std::string& path, const lookup& seen, const Result<std::string>& md5);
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
    std::string fullPath(const std::string& path) const;

    std::string base_;
    std::string file_;

    std::mutex mu_;
    // By Path. Hashed, not ordered: a warm run looks up every listed file.
    std::unordered_map<std::string, snapshotFile> files_;
    bool dirty_ = false;
};

}  // namespace tarnholt::client
