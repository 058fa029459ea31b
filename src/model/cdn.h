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
    std::string Path;  // relative to the home directory, "/" between elements
    int64_t Size = 0;  // bytes as stored on disk
    std::string MD5;   // 32 lower-case hex digits
    std::string URL;
    std::map<std::string, CdnFile> Versions;  // "deflate": a zlib-compressed copy
    std::vector<CdnFile> Contents;            // an archive's members, paths relative to it
    // Started as a program where files carry run bits (a runtime's bin/java
    // published as a plain file); Windows has no use for it.
    bool Executable = false;

    friend bool operator==(const CdnFile&, const CdnFile&) = default;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("path", &CdnFile::Path),
                               json::field("size", &CdnFile::Size),
                               json::field("md5", &CdnFile::MD5), json::field("url", &CdnFile::URL),
                               json::field("versions", &CdnFile::Versions),
                               json::field("contents", &CdnFile::Contents),
                               json::field("executable", &CdnFile::Executable, json::OmitEmpty));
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
inline std::string_view ArchiveFolder(std::string_view archivePath) {
    if (archivePath.ends_with(".zip")) archivePath.remove_suffix(4);
    return archivePath;
}

// The document of one client: common files plus files per platform key.
struct ClientCdnResponse {
    std::string Jre;
    std::string Version;
    std::string Client;  // read, not used
    std::vector<CdnFile> Files;
    std::map<std::string, std::vector<CdnFile>> ArchFiles;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("jre", &ClientCdnResponse::Jre),
                               json::field("version", &ClientCdnResponse::Version),
                               json::field("client", &ClientCdnResponse::Client),
                               json::field("files", &ClientCdnResponse::Files),
                               json::field("arch_files", &ClientCdnResponse::ArchFiles));
    }
};

}  // namespace tarnholt::model
