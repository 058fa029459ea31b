// ZIP reading on zlib alone (there is no libzip for MinGW): the directory is
// parsed here, and entry data is inflated from the file block by block. Texts
// follow the libzip wording of the Linux body where the cases meet.
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"
#include "platform/zip_reader.h"

namespace tarnholt::platform {
namespace {

// Le reads little-endian, so these are the signatures as numbers: the file bytes 50 4b 05 06 come
// out as 0x06054b50.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Fixed parts only. Names, extra fields and comments of variable length may follow, and their
// lengths must be added to find what comes next.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kInputBlock = 64 * 1024;

constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr unsigned kMadeOnUnix = 3, kMadeOnMac = 19;
constexpr std::uint16_t kFlagEncrypted = 0x0001, kFlagUtf8 = 0x0800;
constexpr std::uint16_t kExtraZip64 = 0x0001, kExtraUnicodePath = 0x7075;

// Takes the highest byte first and shifts it up: the bytes 34 12 give 0x12, then 0x1234. Nothing
// is checked here, so the caller must know that `bytes` bytes, at most 8, are there to read.
std::uint64_t Le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

Error NotZip() {
    return Error("zip: not a zip archive", ErrorKind::kInvalid);
}
Error Inconsistent(const std::string& context = "") {
    return Error(context.empty() ? "zip: zip archive inconsistent"
                                 : "zip: " + context + ": zip archive inconsistent",
                 ErrorKind::kInvalid);
}

std::uint32_t CrcOf(const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// The conversion has no output buffer and merely counts, giving 0 on a malformed sequence. Windows
// also fails a zero-length input, so the empty string is accepted before the call.
bool ValidUtf8(const std::string& s) {
    return s.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                              static_cast<int>(s.size()), nullptr, 0) > 0;
}

// As libzip guesses: flagged or valid UTF-8 stays; anything else was written
// in the DOS code page.
std::string NameFromDos(const std::string& raw) {
    // The first call counts the wide characters and the second fills a string of just that size.
    // ParseRecord gets here only when ValidUtf8 refused the name, so `raw` is not empty.
    int n = ::MultiByteToWideChar(437, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(437, 0, raw.data(), static_cast<int>(raw.size()), wide.data(), n);
    return Utf8(wide);
}

// Where an entry's bytes are and what they must come to.
struct Location {
    // header_offset points at the entry's local header, not at its data; OpenEntry works out where
    // the data starts. The sizes are 64 bits wide because a zip64 extra field can replace the
    // 32-bit ones.
    std::uint64_t header_offset = 0, compressed_size = 0, size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0, flags = 0;
};

// Owns the handle and closes it on destruction. Copying is deleted because two owners would close
// the same handle twice.
struct ArchiveFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t file_size = 0;

    ArchiveFile() = default;
    ~ArchiveFile() {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Positioned, so entries read side by side need no shared file pointer.
    // Gives how much was read: less than `size` only at the end of the file.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, void* into, std::size_t size) const {
        // A read error gives nullopt, while the end of the file gives a short count, so callers
        // have to test both. Chunks stop at 1 GiB because ReadFile counts in a DWORD and a larger
        // size_t would not fit.
        std::size_t done = 0;
        while (done < size) {
            OVERLAPPED at{};
            // The 64-bit position is split over two 32-bit halves: 0x100000010 becomes Offset 0x10
            // and OffsetHigh 1. It includes `done`, so a partial read continues where it stopped.
            at.Offset = static_cast<DWORD>(offset + done);
            at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30)), got = 0;
            if (!::ReadFile(file, static_cast<char*>(into) + done, chunk, &got, &at)) {
                // With an OVERLAPPED position, reading at or past the end fails with this code
                // instead of giving 0 bytes. It has to count as the end, or a short file would
                // look like a disk fault.
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                return std::nullopt;
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }
};

struct Directory {
    std::uint64_t offset = 0, size = 0, count = 0;
};

// Reads the tail of the file, looks for the end record from the back, and lets a zip64 record
// replace its values. The range returned is known to lie before the record that describes it, so
// Open can size a buffer from it.
Result<Directory> FindDirectory(const ArchiveFile& archive) {
    // Besides rejecting tiny files, this keeps `tail.size() - kEndSize` below from wrapping
    // around.
    if (archive.file_size < kEndSize) return Fail(NotZip());
    // The end record sits behind at most a 64 KiB comment.
    std::uint64_t tail_start =
        archive.file_size - std::min<std::uint64_t>(archive.file_size, kEndSize + 0xffff);
    std::vector<unsigned char> tail(static_cast<std::size_t>(archive.file_size - tail_start));
    auto got = archive.ReadAt(tail_start, tail.data(), tail.size());
    if (!got || *got != tail.size()) return Fail("zip: read error", ErrorKind::kIo);

    // Walks from the last place a whole record fits down to 0. A 100-byte tail starts at 78; a
    // 22-byte tail tries 0 alone. Decrementing inside the condition lets an unsigned index reach 0
    // and still stop.
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        // The signature may turn up by chance, so the comment length at offset 20 must also fit in
        // what is left. Bytes after the comment are tolerated, since only an overrun is refused.
        if (Le(end, 4) != kEndSignature || at + kEndSize + Le(end + 20, 2) > tail.size()) continue;
        const std::uint64_t end_offset = tail_start + at;
        if (Le(end + 4, 2) != 0 || Le(end + 6, 2) != 0)
            return Fail("zip: multi-disk zip archives not supported", ErrorKind::kInvalid);
        // Directory wants offset, size, count, while the record stores them the other way round,
        // hence the falling offsets 16, 12, 10.
        Directory found{Le(end + 16, 4), Le(end + 12, 4), Le(end + 10, 2)};
        std::uint64_t directory_end = end_offset;

        // A zip64 locator, when there is one, sits directly before the end record. If its
        // signature is not there, the 32-bit values stand.
        if (end_offset >= kEnd64LocatorSize) {
            unsigned char locator[kEnd64LocatorSize];
            auto n = archive.ReadAt(end_offset - kEnd64LocatorSize, locator, sizeof locator);
            if (n && *n == sizeof locator && Le(locator, 4) == kEnd64LocatorSignature) {
                const std::uint64_t record_offset = Le(locator + 8, 8);
                unsigned char record[56];
                // A record offset beyond the end record is not read at all; the empty optional
                // falls into the same inconsistent result as a short read or a wrong signature.
                auto m = record_offset <= end_offset
                             ? archive.ReadAt(record_offset, record, sizeof record)
                             : std::optional<std::size_t>();
                if (!m || *m != sizeof record || Le(record, 4) != kEnd64Signature)
                    return Fail(Inconsistent());
                if (Le(record + 16, 4) != 0 || Le(record + 20, 4) != 0)
                    return Fail("zip: multi-disk zip archives not supported", ErrorKind::kInvalid);
                // All three values come from the zip64 record, not just those that overflowed. The
                // directory must then end before that record, so the limit moves down with it.
                found = {Le(record + 48, 8), Le(record + 40, 8), Le(record + 32, 8)};
                directory_end = record_offset;
            }
        }
        // Subtracting avoids the overflow that `offset + size` could have with 64-bit values. With
        // a limit of 150 and an offset of 100, a size of up to 50 passes; the first test keeps the
        // difference from going negative.
        if (found.offset > directory_end || found.size > directory_end - found.offset)
            return Fail(Inconsistent());
        return found;
    }
    return Fail(NotZip());
}

// Turns the raw directory fields into what callers see. The high byte of `made_by` names the
// system, so 0x031e gives 3, Unix. There the upper half of `attributes` is the mode: 0x81a40000
// gives 0100644, a regular file with permissions 0644.
ZipEntryInfo Describe(std::string name, unsigned made_by, std::uint32_t attributes,
                      std::uint64_t size) {
    ZipEntryInfo info;
    info.name = std::move(name);
    info.size = size;
    const unsigned system = made_by >> 8;
    const bool from_unix = system == kMadeOnUnix || system == kMadeOnMac;
    const std::uint32_t unix_mode = attributes >> 16;
    // A trailing slash makes a directory whatever the attributes say. Otherwise the Unix type bits
    // decide for Unix and Mac archives, and the DOS attribute bit for the rest.
    info.is_directory = (!info.name.empty() && info.name.back() == '/') ||
                        (from_unix ? (unix_mode & kUnixTypeMask) == kUnixDirectory
                                   : (attributes & kDosDirectory) != 0);
    // Set-id and sticky bits are dropped; a mode of nothing at all is a tool
    // that left it out, not a file nobody may read.
    const unsigned permissions = from_unix ? unix_mode & 0777 : 0;
    info.mode = permissions != 0 ? permissions : (info.is_directory ? 0755 : 0644);
    return info;
}

// The central directory record at `p`, within `available` bytes: fills `info`
// and `where` and gives the record's whole length, or nothing when malformed.
std::optional<std::size_t> ParseRecord(const unsigned char* p, std::size_t available,
                                       ZipEntryInfo& info, Location& where) {
    // The 46 fixed bytes must be there before any length in them is read. `available` shrinks as
    // Open steps through the directory, so a record cut off at the end fails here.
    if (available < kDirectoryHeaderSize || Le(p, 4) != kDirectorySignature) return std::nullopt;
    const std::size_t name_length = Le(p + 28, 2), extra_length = Le(p + 30, 2),
                      comment_length = Le(p + 32, 2);
    // Three 16-bit lengths on top of 46 cannot overflow. Checking the sum once covers every later
    // access to the name and the extra fields.
    const std::size_t length = kDirectoryHeaderSize + name_length + extra_length + comment_length;
    if (length > available) return std::nullopt;
    where.flags = static_cast<std::uint16_t>(Le(p + 8, 2));
    where.method = static_cast<std::uint16_t>(Le(p + 10, 2));
    where.crc = static_cast<std::uint32_t>(Le(p + 16, 4));
    where.compressed_size = Le(p + 20, 4);
    where.size = Le(p + 24, 4);
    where.header_offset = Le(p + 42, 4);
    std::string raw(reinterpret_cast<const char*>(p + kDirectoryHeaderSize), name_length);
    std::optional<std::string> unicode_name;

    const unsigned char* extra = p + kDirectoryHeaderSize + name_length;
    // Each extra field is a 2-byte id, a 2-byte size and then its data. Fewer than 4 bytes left
    // cannot hold another header, so they are ignored.
    for (std::size_t at = 0; at + 4 <= extra_length;) {
        const std::uint64_t id = Le(extra + at, 2), size = Le(extra + at + 2, 2);
        const unsigned char* field = extra + at + 4;
        // A field that claims more than is left ends the scan but does not reject the record; what
        // was found so far is kept.
        if (at + 4 + size > extra_length) break;
        if (id == kExtraZip64) {
            // Only the fields that did not fit are here, in this order.
            std::size_t used = 0;
            for (std::uint64_t* value :
                 {&where.size, &where.compressed_size, &where.header_offset}) {
                // All ones marks a value moved to the zip64 field, and a skipped value takes no
                // room there. If size and header_offset are marked but compressed_size is 1000,
                // size comes from bytes 0 to 7 and header_offset from bytes 8 to 15.
                if (*value != 0xffffffff) continue;
                if (used + 8 > size) return std::nullopt;
                *value = Le(field + used, 8);
                used += 8;
            }
        } else if (id == kExtraUnicodePath && size > 5 && field[0] == 1 &&
                   Le(field + 1, 4) ==
                       CrcOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size())) {
            unicode_name.emplace(reinterpret_cast<const char*>(field + 5), size - 5);
        }
        at += 4 + size;
    }
    // The Unicode path wins when its CRC matched the stored name; a mismatch means the name was
    // changed without updating the field. Next comes the stored name if flagged or valid as UTF-8,
    // and the DOS code page is the last resort.
    std::string name = raw;
    if (unicode_name)
        name = *unicode_name;
    else if (!(where.flags & kFlagUtf8) && !ValidUtf8(raw))
        name = NameFromDos(raw);
    // Must come after the extra fields, because a zip64 field may have replaced where.size, which
    // is passed on as the entry's size.
    info = Describe(std::move(name), static_cast<unsigned>(Le(p + 4, 2)),
                    static_cast<std::uint32_t>(Le(p + 38, 4)), where.size);
    return length;
}

}  // namespace

// `locations` runs parallel to the reader's `entries_`: the same index means the same entry in
// both.
struct ZipReader::Archive : ArchiveFile {
    std::vector<Location> locations;
};

struct ZipEntryReader::State {
    std::shared_ptr<ZipReader::Archive> archive;  // keeps the file open while the entry is read
    std::string name;
    Location where;
    std::uint64_t data_offset = 0;
    // Also the read position, relative to data_offset. In the deflate path it is set to the full
    // compressed size when the file ends early, which stops further reads.
    std::uint64_t consumed = 0;  // compressed bytes taken from the file
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    bool inflating = false;
    // zlib keeps a pointer back to this struct, so it must not change address once set up. The
    // State sits behind a unique_ptr, and moving a ZipEntryReader leaves it in place.
    z_stream stream{};
    std::vector<unsigned char> input;
    bool ended = false;     // no more data; the checks are due
    bool finished = false;  // checked; reads give 0
    std::optional<Error> failure;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // inflateEnd may run only on a stream that inflateInit2 set up, which is what `inflating`
    // records.
    ~State() {
        if (inflating) inflateEnd(&stream);
    }

    // Keeps the error as well as returning it, so every later Read repeats it instead of going on
    // with a broken stream.
    std::unexpected<Error> FailReading(const std::string& text,
                                       ErrorKind kind = ErrorKind::kInvalid) {
        failure = Error("zip: read " + name + ": " + text, kind);
        return tarnholt::Fail(*failure);
    }

    // Gives 0 bytes only when `ended` is set, and Read relies on that: it takes 0 as the moment to
    // run the final checks. `room` must not be 0, or the stored path would take a full buffer for
    // the end of the data.
    Result<std::size_t> Pull(unsigned char* into, std::size_t room) {
        if (where.method == 0) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(room, where.compressed_size - consumed));
            if (want == 0) {
                ended = true;
                return 0;
            }
            auto got = archive->ReadAt(data_offset + consumed, into, want);
            if (!got) return FailReading("read error", ErrorKind::kIo);
            if (*got == 0) ended = true;  // the file shrank under us; the checks will say so
            consumed += *got;
            return *got;
        }
        for (;;) {
            // Refills only when inflate has used up the previous block; reading earlier would
            // overwrite compressed bytes it has not seen yet.
            if (stream.avail_in == 0 && consumed < where.compressed_size) {
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uint64_t>(input.size(), where.compressed_size - consumed));
                auto got = archive->ReadAt(data_offset + consumed, input.data(), want);
                if (!got) return FailReading("read error", ErrorKind::kIo);
                // A file that shrank under us ends the data here; the checks will say so.
                consumed = *got == 0 ? where.compressed_size : consumed + *got;
                stream.next_in = input.data();
                stream.avail_in = static_cast<uInt>(*got);
            }
            stream.next_out = into;
            stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
            const int code = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = std::min<std::size_t>(room, UINT_MAX) - stream.avail_out;
            // A stream cut short ends where its data does: the CRC-32 tells.
            const bool starved =
                code == Z_BUF_ERROR && stream.avail_in == 0 && consumed >= where.compressed_size;
            // Z_BUF_ERROR just means no progress was possible. It ends the data when nothing is
            // left to feed; otherwise the loop goes on. Any other code but Z_OK and Z_STREAM_END
            // is fatal.
            if (code == Z_STREAM_END || starved)
                ended = true;
            else if (code != Z_OK && code != Z_BUF_ERROR)
                return FailReading(std::string("zlib error: ") + zError(code));
            // inflate may take input and produce nothing yet, for instance inside a block header.
            // Returning 0 then would look like the end, so the loop feeds it more.
            if (got > 0 || ended) return got;
        }
    }
};

ZipEntryReader::ZipEntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

// The checks run on the call after the last data, so a caller must read until 0 to learn of a bad
// CRC. A stored entry of 10 bytes read into a 4-byte buffer gives 4, 4, 2, and then 0 once both
// checks have passed.
Result<std::size_t> ZipEntryReader::Read(std::span<std::byte> buffer) {
    if (!state_) return Fail("zip: read of a closed entry", ErrorKind::kInvalid);
    State& s = *state_;
    if (s.failure) return Fail(*s.failure);
    if (s.finished || buffer.empty()) return 0;
    std::size_t got = 0;
    if (!s.ended) {
        TARNHOLT_ASSIGN_OR_RETURN(
            auto pulled, s.Pull(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size()));
        got = pulled;
    }
    if (got > 0) {
        s.produced += got;
        // More than the directory promised: no need to inflate the rest.
        if (s.produced > s.where.size) return s.FailReading("zip archive inconsistent");
        s.crc = static_cast<std::uint32_t>(
            crc32(s.crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got)));
        return got;
    }
    // The CRC is compared first, so data that ends early is normally reported as a CRC error, and
    // the size test catches what the CRC did not.
    if (s.crc != s.where.crc) return s.FailReading("CRC error");
    if (s.produced != s.where.size) return s.FailReading("zip archive inconsistent");
    s.finished = true;
    return 0;
}

// Drops this entry's share of the archive and ends its zlib stream. A Read after this fails as a
// closed entry.
Status ZipEntryReader::Close() {
    // Every error of an entry surfaces from Read; nothing is left for here.
    state_.reset();
    return {};
}

ZipReader::ZipReader(std::shared_ptr<Archive> archive, std::vector<ZipEntryInfo> entries)
    : archive_(std::move(archive)), entries_(std::move(entries)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::Open(const std::string& path) {
    // Exceptions, such as a failed allocation, become an error Result here. The handle is closed
    // on each early return because the Archive owns it.
    try {
        auto archive = std::make_shared<Archive>();
        // Sharing everything, as a file open for reading on Linux blocks nothing.
        archive->file = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (archive->file == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                return Fail("zip: no such file", ErrorKind::kNotFound);
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
                return Fail("zip: can't open file: Permission denied", ErrorKind::kPermission);
            return Fail(fmt::format("zip: can't open file: {}", SystemErrorText(code)),
                        ErrorKind::kIo);
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(archive->file, &size)) return Fail("zip: read error", ErrorKind::kIo);
        archive->file_size = static_cast<std::uint64_t>(size.QuadPart);

        TARNHOLT_ASSIGN_OR_RETURN(auto directory, FindDirectory(*archive));
        // Each record takes 46 bytes at least, which bounds a forged count.
        if (directory.count > directory.size / kDirectoryHeaderSize) return Fail(Inconsistent());
        // FindDirectory has already held this size to the part of the file before the end records,
        // so a forged size cannot ask for more than the file's own length.
        std::vector<unsigned char> records(static_cast<std::size_t>(directory.size));
        auto got = archive->ReadAt(directory.offset, records.data(), records.size());
        if (!got || *got != records.size()) return Fail("zip: read error", ErrorKind::kIo);

        std::vector<ZipEntryInfo> entries(static_cast<std::size_t>(directory.count));
        archive->locations.resize(entries.size());
        std::size_t at = 0;
        // The count decides how many records are read, and each one's length leads to the next.
        // Bytes left over after the last record are ignored.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto length = ParseRecord(records.data() + at, records.size() - at, entries[i],
                                      archive->locations[i]);
            if (!length) return Fail(Inconsistent());
            at += *length;
        }
        return ZipReader(std::move(archive), std::move(entries));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: open {}: {}", path, e.what()));
    }
}

Result<ZipEntryReader> ZipReader::OpenEntry(std::size_t index) {
    if (!archive_) return Fail("zip: archive closed", ErrorKind::kInvalid);
    if (index >= entries_.size()) return Fail("zip: no such entry", ErrorKind::kNotFound);
    const std::string& name = entries_[index].name;
    try {
        const Location& where = archive_->locations[index];
        if (where.flags & kFlagEncrypted)
            return Fail("zip: " + name + ": encryption method not supported", ErrorKind::kInvalid);
        // Method 0 is stored data and Z_DEFLATED is 8; Pull knows just these two.
        if (where.method != 0 && where.method != Z_DEFLATED)
            return Fail("zip: " + name + ": compression method not supported", ErrorKind::kInvalid);

        unsigned char local[kLocalHeaderSize];
        auto got = archive_->ReadAt(where.header_offset, local, sizeof local);
        if (!got) return Fail("zip: " + name + ": read error", ErrorKind::kIo);
        if (*got != sizeof local || Le(local, 4) != kLocalSignature)
            return Fail(Inconsistent(name));
        // The local header's own name and extra lengths are used because they may differ from the
        // directory's. With the header at 1000, a name of 8 and an extra of 28, the data starts at
        // 1066. Sizes and CRC still come from the directory.
        const std::uint64_t data_offset =
            where.header_offset + kLocalHeaderSize + Le(local + 26, 2) + Le(local + 28, 2);
        if (data_offset > archive_->file_size ||
            where.compressed_size > archive_->file_size - data_offset)
            return Fail(Inconsistent(name));

        auto state = std::make_unique<ZipEntryReader::State>();
        state->archive = archive_;
        state->name = name;
        state->where = where;
        state->data_offset = data_offset;
        if (where.method == Z_DEFLATED) {
            state->input.resize(kInputBlock);
            // Negative window bits mean raw deflate, as zip entries carry no zlib header or
            // trailer. On failure `inflating` is still false, so the State is destroyed without
            // calling inflateEnd.
            if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK)
                return Fail("zip: " + name + ": zlib error: " + zError(Z_MEM_ERROR),
                            ErrorKind::kOther);
            state->inflating = true;
        }
        return ZipEntryReader(std::move(state));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: {}: {}", name, e.what()));
    }
}

void ZipReader::Close() {
    // Entries already open hold their own share of the archive, so they stay readable and the file
    // closes with the last of them. OpenEntry fails from here on.
    archive_.reset();
}

}  // namespace tarnholt::platform
