// The published tree's files/ folder: every file under the MD5 of its bytes
// (files/ab/abcdef...), so an unchanged file keeps its address, a delivery
// network may cache each address for ever, and a publish writes only bytes
// that are not there yet. Each file appears whole or not at all (a temporary
// file beside it, flushed, then renamed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt::publish {

struct StoredFile {
    std::string md5;
    int64_t size = 0;
    std::string path;  // in the tree: ContentPath(md5)
};

struct FileDigest {
    std::string md5;
    int64_t size = 0;
};

// Reads `file` through once.
Result<FileDigest> DigestFile(const std::filesystem::path& file);

class ContentStore {
public:
    // `tree` is the published tree's root.
    explicit ContentStore(std::filesystem::path tree) : tree_(std::move(tree)) {}

    // Copies `file`, whose digest is `digest`, to its address unless it is
    // there; a file that changed since it was digested fails the copy.
    Result<StoredFile> PutFile(const std::filesystem::path& file, const FileDigest& digest);
    Result<StoredFile> PutBytes(std::string_view bytes);
    // Moves `temp`, a finished file inside the tree, to its address (or drops
    // it when the address holds it already).
    Result<StoredFile> Adopt(const std::filesystem::path& temp);

    // True when the address of `md5` holds a file of `size` bytes.
    bool Has(std::string_view md5, int64_t size) const;
    // Where the file of `md5` lies on disk.
    std::filesystem::path DiskPath(std::string_view md5) const;
    // A fresh name for a temporary file inside the tree.
    std::filesystem::path TempPath(std::string_view suffix) const;

    int64_t Written() const { return written_; }
    int64_t WrittenBytes() const { return written_bytes_; }
    int64_t Unchanged() const { return unchanged_; }

private:
    Status MakeFolder(std::string_view md5) const;

    std::filesystem::path tree_;
    int64_t written_ = 0;
    int64_t written_bytes_ = 0;
    int64_t unchanged_ = 0;
};

}  // namespace tarnholt::publish
