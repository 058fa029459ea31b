/*
 * Moves a body from a pull source to disk and into an MD5, one block at a time. The readers wrap
 * one another, so a Read on the outermost pulls through the whole chain, and a result of 0 means
 * the end at every level. CopyWithMd5 drives the loop: it takes a block from BlockHasher, fills it
 * from the source, writes it through FileWriter and only then hands it over for hashing.
 * ZlibReader must be made by Open, which checks the header before the inflater starts.
 */
#include "app/client/body_chain.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/client/block_hasher.h"
#include "base/path.h"

namespace tarnholt::client {
namespace {

// Matches the request layer's body buffer: one read takes all it holds.
constexpr size_t kBlockSize = 256 * 1024;
// How often a long copy reports its progress to the checkpoint.
constexpr auto kCheckpointEvery = std::chrono::seconds(1);

// Streams need not set errno when they fail. Callers zero it before the operation, so 0 here means
// no cause was given and the fallback text is used.
std::string ErrnoText(int err, const char* fallback) {
    return err != 0 ? std::generic_category().message(err) : fallback;
}

Error UnexpectedEof() {
    return Error("unexpected EOF");
}

}  // namespace

Result<size_t> CountingReader::Read(char* buffer, size_t size) {
    auto n = source_.Read(buffer, size);
    if (n && *n > 0) count_(static_cast<int64_t>(*n));
    return n;
}

Result<size_t> CappedReader::Read(char* buffer, size_t size) {
    auto n = source_.Read(buffer, size);
    if (!n || *n == 0) return n;
    given_ += static_cast<int64_t>(*n);
    // The whole read that crosses the limit is withheld, even its part within it: with a limit of
    // 100, reads of 60 and 50 bring given_ to 110, and the caller has received only 60. Exactly
    // 100 passes.
    if (given_ > limit_)
        return Fail(
            Error::WithDetail(fmt::format("{} is longer than the listed {} bytes", what_, limit_),
                              OverlongContent{limit_}, ErrorKind::kInvalid));
    return n;
}

struct ZlibReader::State {
    z_stream zs{};
    bool initialized = false;
    std::unique_ptr<char[]> input{new char[kBlockSize]};
    bool source_ended = false;
    bool stream_ended = false;
    std::optional<Error> err;

    ~State() {
        if (initialized) inflateEnd(&zs);
    }
};

ZlibReader::ZlibReader(ByteReader& source) : source_(source), state_(std::make_unique<State>()) {}

ZlibReader::~ZlibReader() = default;

Result<std::unique_ptr<ZlibReader>> ZlibReader::Open(ByteReader& source) {
    std::unique_ptr<ZlibReader> reader(new ZlibReader(source));
    State& st = *reader->state_;
    unsigned char header[2];
    size_t got = 0;
    while (got < sizeof header) {
        TARNHOLT_ASSIGN_OR_RETURN(
            auto n, source.Read(reinterpret_cast<char*>(header) + got, sizeof header - got));
        if (n == 0) return Fail(UnexpectedEof());
        got += n;
    }
    // The header is valid when its two bytes, read as a big-endian number, divide by 31. 0x78 0x9c
    // gives 30876, which is 31 times 996; the low nibble 8 is deflate and the high nibble 7 a 32
    // KiB window.
    const unsigned check = (unsigned{header[0]} << 8) | header[1];
    if (check % 31 != 0 || (header[0] & 0x0f) != Z_DEFLATED || (header[0] >> 4) > 7)
        return Fail(Error("zlib: invalid header", ErrorKind::kInvalid));
    // Files are compressed without a preset dictionary; we have none to offer.
    if (header[1] & 0x20) return Fail(Error("zlib: invalid dictionary", ErrorKind::kInvalid));

    if (inflateInit(&st.zs) != Z_OK)
        return Fail(Errorf("zlib: {}", st.zs.msg ? st.zs.msg : "cannot start the inflater"));
    st.initialized = true;
    // inflate expects the header as well, so the two bytes already taken from the source are
    // replayed as its first input.
    std::copy(header, header + sizeof header, st.input.get());
    st.zs.next_in = reinterpret_cast<Bytef*>(st.input.get());
    st.zs.avail_in = sizeof header;
    return reader;
}

Result<size_t> ZlibReader::Read(char* buffer, size_t size) {
    State& st = *state_;
    if (size == 0 || st.stream_ended) return 0;
    // A failure is kept and repeated on later calls, so the source is not read again after it.
    if (st.err) return Fail(*st.err);

    // Keeps the size within uInt for zlib; a larger request simply gets a shorter read.
    size = std::min(size, kBlockSize);
    st.zs.next_out = reinterpret_cast<Bytef*>(buffer);
    st.zs.avail_out = static_cast<uInt>(size);
    auto produced = [&] { return size - st.zs.avail_out; };
    // What was inflated before a failure is handed out first.
    auto fail_with = [&](Error e) -> Result<size_t> {
        st.err = std::move(e);
        if (produced() > 0) return produced();
        return Fail(*st.err);
    };

    for (;;) {
        // Refilled only when used up, since next_in points into this same buffer. After the source
        // ends, inflate is still called, as it may hold output that did not fit earlier.
        if (st.zs.avail_in == 0 && !st.source_ended) {
            auto n = source_.Read(st.input.get(), kBlockSize);
            if (!n) return fail_with(n.error());
            if (*n == 0) {
                st.source_ended = true;
            } else {
                st.zs.next_in = reinterpret_cast<Bytef*>(st.input.get());
                st.zs.avail_in = static_cast<uInt>(*n);
            }
        }
        const int rc = inflate(&st.zs, Z_NO_FLUSH);
        switch (rc) {
            // The final bytes may come with this code; the next Read then gives 0. If there are
            // none, this 0 is already the end.
            case Z_STREAM_END: st.stream_ended = true; return produced();
            case Z_OK:
                // Returning 0 here would read as the end of the stream, so the loop goes on. This
                // happens on the first pass, when inflate takes the two header bytes and yields
                // nothing.
                if (produced() > 0) return produced();
                break;
            case Z_BUF_ERROR:
                if (produced() > 0) return produced();
                // No progress with the source at its end means the stream was cut short.
                if (st.source_ended || st.zs.avail_in > 0) return fail_with(UnexpectedEof());
                break;
            case Z_DATA_ERROR:
                if (st.zs.msg && std::string_view(st.zs.msg) == "incorrect data check")
                    return fail_with(Error("zlib: invalid checksum", ErrorKind::kInvalid));
                // The offset counts from the deflate data, after the two header bytes: total_in 10
                // is reported as 8.
                return fail_with(Error(fmt::format("flate: corrupt input before offset {}",
                                                   st.zs.total_in > 2 ? st.zs.total_in - 2 : 0),
                                       ErrorKind::kInvalid));
            case Z_NEED_DICT:
                return fail_with(Error("zlib: invalid dictionary", ErrorKind::kInvalid));
            default: return fail_with(Errorf("zlib: {}", st.zs.msg ? st.zs.msg : "inflate failed"));
        }
    }
}

Result<std::unique_ptr<FileWriter>> FileWriter::Create(const std::string& path) {
    std::unique_ptr<FileWriter> writer(new FileWriter(path));
    // Unbuffered: each block goes from our buffer straight to the system.
    writer->file_.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    writer->file_.open(PathFromUtf8(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!writer->file_.is_open())
        return Fail(Errorf("open {}: {}", path, ErrnoText(errno, "cannot open")));
    return writer;
}

Result<std::unique_ptr<FileWriter>> FileWriter::OpenExisting(const std::string& path) {
    std::unique_ptr<FileWriter> writer(new FileWriter(path));
    writer->file_.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    // Read and write without truncation: the one mode that never creates the file.
    writer->file_.open(PathFromUtf8(path), std::ios::in | std::ios::out | std::ios::binary);
    if (!writer->file_.is_open()) {
        // Saved first, because the existence check below may overwrite errno.
        const int err = errno;
        std::error_code ec;
        if (!std::filesystem::exists(PathFromUtf8(path), ec))
            return Fail(Error(fmt::format("open {}: no such file or directory", path),
                              ErrorKind::kNotFound));
        return Fail(Errorf("open {}: {}", path, ErrnoText(err, "cannot open")));
    }
    return writer;
}

Status FileWriter::SeekEnd() {
    errno = 0;
    file_.seekp(0, std::ios::end);
    if (!file_) return Fail(Errorf("seek {}: {}", path_, ErrnoText(errno, "cannot seek")));
    return {};
}

Status FileWriter::Write(const char* data, size_t size) {
    errno = 0;
    file_.write(data, static_cast<std::streamsize>(size));
    if (!file_)
        return Fail(
            Error(fmt::format("write {}: {}", path_, ErrnoText(errno, "input/output error")),
                  ErrorKind::kIo));
    return {};
}

Status FileWriter::Close() {
    if (!file_.is_open()) return {};
    // An earlier failed write leaves its error bits set; clearing them makes the check below
    // report only what close itself did.
    file_.clear();
    errno = 0;
    file_.close();
    if (file_.fail())
        return Fail(Errorf("close {}: {}", path_, ErrnoText(errno, "input/output error")));
    return {};
}

Progress<int64_t> CopyWithMd5(ByteReader& source, FileWriter& file, platform::Md5& md5,
                              const CopyCheckpoint& checkpoint, bool hash_aside) {
    Progress<int64_t> result;
    auto last_checkpoint = std::chrono::steady_clock::now();
    try {
        // Built inside the try because starting its thread can throw. On an early return its
        // destructor joins the thread, so md5 is no longer being updated when the caller gets the
        // result.
        BlockHasher hasher(md5, kBlockSize, hash_aside);
        for (;;) {
            char* block = hasher.Next();
            auto n = source.Read(block, kBlockSize);
            if (!n) {
                result.status = Fail(n.error());
                return result;
            }
            if (*n == 0) break;
            // Written before it is handed over, because the block belongs to the hasher after
            // Hand. A failed write leaves its block out of both the MD5 and the count.
            if (auto written = file.Write(block, *n); !written) {
                result.status = std::move(written);
                return result;
            }
            hasher.Hand(*n);
            result.count += static_cast<int64_t>(*n);
            if (checkpoint &&
                std::chrono::steady_clock::now() - last_checkpoint >= kCheckpointEvery) {
                checkpoint(result.count);
                last_checkpoint = std::chrono::steady_clock::now();
            }
        }
        hasher.Finish();
    } catch (const std::exception& e) {
        result.status = Fail(Errorf("copy: {}", e.what()));
    }
    return result;
}

}  // namespace tarnholt::client
