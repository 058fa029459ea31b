// Reading ZIP archives entry by entry, block by block, so that archives of
// hundreds of megabytes never sit in memory. The archive's own checks (CRC-32,
// corrupt compressed data) surface as errors from Read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt::platform {

struct ZipEntryInfo {
    std::string name;  // as stored: "/"-separated, nothing cleaned or checked
    bool is_directory = false;
    // Permission bits (0777 at most): the Unix mode when the archive was made
    // on Unix, else 0755 for folders and 0644 for files. Symlink entries are
    // reported as files; their content is the link's target.
    unsigned mode = 0644;
    std::uint64_t size = 0;  // uncompressed
};

class ZipEntryReader {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
    ~ZipEntryReader();

    // Fills the front of `buffer` and returns how much; 0 once the entry is
    // done. A wrong CRC-32 is only known at the end, so it comes from the read
    // that would have returned 0: read until 0 before trusting the content.
    Result<std::size_t> Read(std::span<std::byte> buffer);

    // Frees the entry; errors not reported by Read yet are given here.
    Status Close();

private:
    friend class ZipReader;
    struct State;
    explicit ZipEntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class ZipReader {
public:
    // `path` is UTF-8. Errors read like "zip: not a zip archive".
    static Result<ZipReader> Open(const std::string& path);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // In the order of the central directory.
    const std::vector<ZipEntryInfo>& Entries() const { return entries_; }

    // An open entry may outlive the reader and its Close.
    Result<ZipEntryReader> OpenEntry(std::size_t index);

    // Frees the archive; OpenEntry fails afterwards.
    void Close();

private:
    friend class ZipEntryReader;
    struct Archive;
    ZipReader(std::shared_ptr<Archive> archive, std::vector<ZipEntryInfo> entries);
    std::shared_ptr<Archive> archive_;
    std::vector<ZipEntryInfo> entries_;
};

}  // namespace tarnholt::platform
