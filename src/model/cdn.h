// The content delivery service's file records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace tarnholt::model {

// One file of the delivery service.
struct CdnFile {
    std::string path;  // relative to the home directory, "/" between elements
    int64_t size = 0;  // bytes as stored on disk
    std::string md5;   // 32 lower-case hex digits
    std::string url;
    std::map<std::string, CdnFile> versions;  // "deflate": a zlib-compressed copy
    std::vector<CdnFile> contents;            // an archive's members, paths relative to it
    // Started as a program where files carry run bits (a runtime's bin/java
    // published as a plain file); Windows has no use for it.
    bool executable = false;

    friend bool operator==(const CdnFile&, const CdnFile&) = default;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("path", &CdnFile::path),
                               json::Field("size", &CdnFile::size),
                               json::Field("md5", &CdnFile::md5), json::Field("url", &CdnFile::url),
                               json::Field("versions", &CdnFile::versions),
                               json::Field("contents", &CdnFile::contents),
                               json::Field("executable", &CdnFile::executable, json::kOmitEmpty));
    }
};

class CdnFileList {
public:
    CdnFileList() = default;
    CdnFileList(std::vector<CdnFile> files) : files_(std::move(files)) {}

    // Every archive with contents replaced by its members ("x.zip" member "a" → "x/a"); one level only.
    CdnFileList Flatten() const;
    // The first entry whose Path equals `path` exactly.
    std::optional<CdnFile> GetFile(std::string_view path) const;

    std::vector<CdnFile>& Files() { return files_; }
    const std::vector<CdnFile>& Files() const { return files_; }
    size_t size() const { return files_.size(); }
    bool empty() const { return files_.empty(); }
    auto begin() const { return files_.begin(); }
    auto end() const { return files_.end(); }
    void Append(const CdnFileList& other) {
        files_.insert(files_.end(), other.files_.begin(), other.files_.end());
    }

    friend bool operator==(const CdnFileList&, const CdnFileList&) = default;

private:
    std::vector<CdnFile> files_;
};

// Where an archive's members live: its path without a final ".zip".
inline std::string_view ArchiveFolder(std::string_view archive_path) {
    if (archive_path.ends_with(".zip")) archive_path.remove_suffix(4);
    return archive_path;
}

// The document of one client: common files plus files per platform key.
struct ClientCdnResponse {
    std::string jre;
    std::string version;
    std::string client;  // read, not used
    std::vector<CdnFile> files;
    std::map<std::string, std::vector<CdnFile>> arch_files;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("jre", &ClientCdnResponse::jre),
                               json::Field("version", &ClientCdnResponse::version),
                               json::Field("client", &ClientCdnResponse::client),
                               json::Field("files", &ClientCdnResponse::files),
                               json::Field("arch_files", &ClientCdnResponse::arch_files));
    }
};

}  // namespace tarnholt::model
