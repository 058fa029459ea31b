// The path a downloaded body takes to disk: network body, byte counter,
// optional zlib inflater, MD5 and file, one block at a time so that nothing
// is ever held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "hreq/transport.h"
#include "platform/md5.h"

namespace tarnholt::client {

// A pull source: Read fills up to `size` bytes and gives how many; 0 is the end.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual Result<size_t> Read(char* buffer, size_t size) = 0;
};

class BodyReader final : public ByteReader {
public:
    explicit BodyReader(hreq::BodyStream& body) : body_(body) {}
    Result<size_t> Read(char* buffer, size_t size) override { return body_.Read(buffer, size); }

private:
    hreq::BodyStream& body_;
};

// Passes the size of every non-empty read to `count`.
class CountingReader final : public ByteReader {
public:
    CountingReader(ByteReader& source, std::function<void(int64_t)> count)
        : source_(source), count_(std::move(count)) {}
    Result<size_t> Read(char* buffer, size_t size) override;

private:
    ByteReader& source_;
    std::function<void(int64_t)> count_;
};

// What a source that gave more than its listed size fails with; such content
// is wrong, and fetching it again would not help.
struct OverlongContent final : ErrorDetail {
    explicit OverlongContent(int64_t listed) : limit(listed) {}
    int64_t limit;
};

// Fails as soon as `source` has given more than `limit` bytes, before any of
// the excess is handed on.
class CappedReader final : public ByteReader {
public:
    CappedReader(ByteReader& source, int64_t limit, std::string what)
        : source_(source), limit_(limit), what_(std::move(what)) {}
    Result<size_t> Read(char* buffer, size_t size) override;

private:
    ByteReader& source_;
    int64_t limit_;
    std::string what_;  // "body", "inflated content": named in the error
    int64_t given_ = 0;
};

// Inflates an RFC 1950 (zlib) stream; ends at the stream's end, trailing
// bytes ignored. Errors read as Go's compress/zlib words them.
class ZlibReader final : public ByteReader {
public:
    // Reads and checks the two-byte header from `source` before anything else.
    static Result<std::unique_ptr<ZlibReader>> Open(ByteReader& source);
    ~ZlibReader() override;
    ZlibReader(const ZlibReader&) = delete;
    ZlibReader& operator=(const ZlibReader&) = delete;

    Result<size_t> Read(char* buffer, size_t size) override;

private:
    struct State;
    explicit ZlibReader(ByteReader& source);

    ByteReader& source_;
    std::unique_ptr<State> state_;
};

// A file written straight through, without a buffer of its own.
class FileWriter {
public:
    // Creates or truncates the file.
    static Result<std::unique_ptr<FileWriter>> Create(const std::string& path);
    // An existing file, for writing at its end once SeekEnd has run.
    static Result<std::unique_ptr<FileWriter>> OpenExisting(const std::string& path);

    Status SeekEnd();
    Status Write(const char* data, size_t size);
    // Idempotent; reports a failure to flush what was written.
    Status Close();

private:
    explicit FileWriter(std::string path) : path_(std::move(path)) {}

    std::string path_;
    std::fstream file_;
};

// Called now and then during a copy with the bytes written so far, every one
// of them already handed to the system.
using CopyCheckpoint = std::function<void(int64_t written)>;

// Streams `source` into `file`, feeding every byte to `md5` on the way; with
// `hashAside` the MD5 runs on a thread of its own while the next bytes are
// read. `md5` holds everything written once the copy returns.
// The count is the bytes written to `file`.
Progress<int64_t> CopyWithMd5(ByteReader& source, FileWriter& file, platform::Md5& md5,
                              const CopyCheckpoint& checkpoint = nullptr, bool hash_aside = false);

}  // namespace tarnholt::client
