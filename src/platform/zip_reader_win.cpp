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

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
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

std::uint64_t le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

Error notZip() {
    return Error("zip: not a zip archive", ErrorKind::Invalid);
}
Error inconsistent(const std::string& context = "") {
    return Error(context.empty() ? "zip: zip archive inconsistent"
                                 : "zip: " + context + ": zip archive inconsistent",
                 ErrorKind::Invalid);
}

std::uint32_t crcOf(const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

bool validUtf8(const std::string& s) {
    return s.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                              static_cast<int>(s.size()), nullptr, 0) > 0;
}

// As libzip guesses: flagged or valid UTF-8 stays; anything else was written
// in the DOS code page.
std::string nameFromDos(const std::string& raw) {
    int n = ::MultiByteToWideChar(437, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(437, 0, raw.data(), static_cast<int>(raw.size()), wide.data(), n);
    return Utf8(wide);
}

// Where an entry's bytes are and what they must come to.
struct Location {
    std::uint64_t headerOffset = 0, compressedSize = 0, size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0, flags = 0;
};

struct ArchiveFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t fileSize = 0;

    ArchiveFile() = default;
    ~ArchiveFile() {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Positioned, so entries read side by side need no shared file pointer.
    // Gives how much was read: less than `size` only at the end of the file.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* into, std::size_t size) const {
        std::size_t done = 0;
        while (done < size) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset + done);
            at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30)), got = 0;
            if (!::ReadFile(file, static_cast<char*>(into) + done, chunk, &got, &at)) {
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

Result<Directory> findDirectory(const ArchiveFile& archive) {
    if (archive.fileSize < kEndSize) return Fail(notZip());
    // The end record sits behind at most a 64 KiB comment.
    std::uint64_t tailStart =
        archive.fileSize - std::min<std::uint64_t>(archive.fileSize, kEndSize + 0xffff);
    std::vector<unsigned char> tail(static_cast<std::size_t>(archive.fileSize - tailStart));
    auto got = archive.readAt(tailStart, tail.data(), tail.size());
    if (!got || *got != tail.size()) return Fail("zip: read error", ErrorKind::Io);

    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (le(end, 4) != kEndSignature || at + kEndSize + le(end + 20, 2) > tail.size()) continue;
        const std::uint64_t endOffset = tailStart + at;
        if (le(end + 4, 2) != 0 || le(end + 6, 2) != 0)
            return Fail("zip: multi-disk zip archives not supported", ErrorKind::Invalid);
        Directory found{le(end + 16, 4), le(end + 12, 4), le(end + 10, 2)};
        std::uint64_t directoryEnd = endOffset;

        if (endOffset >= kEnd64LocatorSize) {
            unsigned char locator[kEnd64LocatorSize];
            auto n = archive.readAt(endOffset - kEnd64LocatorSize, locator, sizeof locator);
            if (n && *n == sizeof locator && le(locator, 4) == kEnd64LocatorSignature) {
                const std::uint64_t recordOffset = le(locator + 8, 8);
                unsigned char record[56];
                auto m = recordOffset <= endOffset
                             ? archive.readAt(recordOffset, record, sizeof record)
                             : std::optional<std::size_t>();
                if (!m || *m != sizeof record || le(record, 4) != kEnd64Signature)
                    return Fail(inconsistent());
                if (le(record + 16, 4) != 0 || le(record + 20, 4) != 0)
                    return Fail("zip: multi-disk zip archives not supported", ErrorKind::Invalid);
                found = {le(record + 48, 8), le(record + 40, 8), le(record + 32, 8)};
                directoryEnd = recordOffset;
            }
        }
        if (found.offset > directoryEnd || found.size > directoryEnd - found.offset)
            return Fail(inconsistent());
        return found;
    }
    return Fail(notZip());
}

ZipEntryInfo describe(std::string name, unsigned madeBy, std::uint32_t attributes,
                      std::uint64_t size) {
    ZipEntryInfo info;
    info.name = std::move(name);
    info.size = size;
    const unsigned system = madeBy >> 8;
    const bool fromUnix = system == kMadeOnUnix || system == kMadeOnMac;
    const std::uint32_t unixMode = attributes >> 16;
    info.isDirectory = (!info.name.empty() && info.name.back() == '/') ||
                       (fromUnix ? (unixMode & kUnixTypeMask) == kUnixDirectory
                                 : (attributes & kDosDirectory) != 0);
    // Set-id and sticky bits are dropped; a mode of nothing at all is a tool
    // that left it out, not a file nobody may read.
    const unsigned permissions = fromUnix ? unixMode & 0777 : 0;
    info.mode = permissions != 0 ? permissions : (info.isDirectory ? 0755 : 0644);
    return info;
}

// The central directory record at `p`, within `available` bytes: fills `info`
// and `where` and gives the record's whole length, or nothing when malformed.
std::optional<std::size_t> parseRecord(const unsigned char* p, std::size_t available,
                                       ZipEntryInfo& info, Location& where) {
    if (available < kDirectoryHeaderSize || le(p, 4) != kDirectorySignature) return std::nullopt;
    const std::size_t nameLength = le(p + 28, 2), extraLength = le(p + 30, 2),
                      commentLength = le(p + 32, 2);
    const std::size_t length = kDirectoryHeaderSize + nameLength + extraLength + commentLength;
    if (length > available) return std::nullopt;
    where.flags = static_cast<std::uint16_t>(le(p + 8, 2));
    where.method = static_cast<std::uint16_t>(le(p + 10, 2));
    where.crc = static_cast<std::uint32_t>(le(p + 16, 4));
    where.compressedSize = le(p + 20, 4);
    where.size = le(p + 24, 4);
    where.headerOffset = le(p + 42, 4);
    std::string raw(reinterpret_cast<const char*>(p + kDirectoryHeaderSize), nameLength);
    std::optional<std::string> unicodeName;

    const unsigned char* extra = p + kDirectoryHeaderSize + nameLength;
    for (std::size_t at = 0; at + 4 <= extraLength;) {
        const std::uint64_t id = le(extra + at, 2), size = le(extra + at + 2, 2);
        const unsigned char* field = extra + at + 4;
        if (at + 4 + size > extraLength) break;
        if (id == kExtraZip64) {
            // Only the fields that did not fit are here, in this order.
            std::size_t used = 0;
            for (std::uint64_t* value : {&where.size, &where.compressedSize, &where.headerOffset}) {
                if (*value != 0xffffffff) continue;
                if (used + 8 > size) return std::nullopt;
                *value = le(field + used, 8);
                used += 8;
            }
        } else if (id == kExtraUnicodePath && size > 5 && field[0] == 1 &&
                   le(field + 1, 4) ==
                       crcOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size())) {
            unicodeName.emplace(reinterpret_cast<const char*>(field + 5), size - 5);
        }
        at += 4 + size;
    }
    std::string name = raw;
    if (unicodeName)
        name = *unicodeName;
    else if (!(where.flags & kFlagUtf8) && !validUtf8(raw))
        name = nameFromDos(raw);
    info = describe(std::move(name), static_cast<unsigned>(le(p + 4, 2)),
                    static_cast<std::uint32_t>(le(p + 38, 4)), where.size);
    return length;
}

}  // namespace

struct ZipReader::Archive : ArchiveFile {
    std::vector<Location> locations;
};

struct ZipEntryReader::State {
    std::shared_ptr<ZipReader::Archive> archive;  // keeps the file open while the entry is read
    std::string name;
    Location where;
    std::uint64_t dataOffset = 0;
    std::uint64_t consumed = 0;  // compressed bytes taken from the file
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    bool inflating = false;
    z_stream stream{};
    std::vector<unsigned char> input;
    bool ended = false;     // no more data; the checks are due
    bool finished = false;  // checked; reads give 0
    std::optional<Error> failure;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (inflating) inflateEnd(&stream);
    }

    std::unexpected<Error> fail(const std::string& text, ErrorKind kind = ErrorKind::Invalid) {
        failure = Error("zip: read " + name + ": " + text, kind);
        return Fail(*failure);
    }

    Result<std::size_t> pull(unsigned char* into, std::size_t room) {
        if (where.method == 0) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(room, where.compressedSize - consumed));
            if (want == 0) {
                ended = true;
                return 0;
            }
            auto got = archive->readAt(dataOffset + consumed, into, want);
            if (!got) return fail("read error", ErrorKind::Io);
            if (*got == 0) ended = true;  // the file shrank under us; the checks will say so
            consumed += *got;
            return *got;
        }
        for (;;) {
            if (stream.avail_in == 0 && consumed < where.compressedSize) {
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uint64_t>(input.size(), where.compressedSize - consumed));
                auto got = archive->readAt(dataOffset + consumed, input.data(), want);
                if (!got) return fail("read error", ErrorKind::Io);
                // A file that shrank under us ends the data here; the checks will say so.
                consumed = *got == 0 ? where.compressedSize : consumed + *got;
                stream.next_in = input.data();
                stream.avail_in = static_cast<uInt>(*got);
            }
            stream.next_out = into;
            stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
            const int code = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = std::min<std::size_t>(room, UINT_MAX) - stream.avail_out;
            // A stream cut short ends where its data does: the CRC-32 tells.
            const bool starved =
                code == Z_BUF_ERROR && stream.avail_in == 0 && consumed >= where.compressedSize;
            if (code == Z_STREAM_END || starved)
                ended = true;
            else if (code != Z_OK && code != Z_BUF_ERROR)
                return fail(std::string("zlib error: ") + zError(code));
            if (got > 0 || ended) return got;
        }
    }
};

ZipEntryReader::ZipEntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

Result<std::size_t> ZipEntryReader::Read(std::span<std::byte> buffer) {
    if (!state_) return Fail("zip: read of a closed entry", ErrorKind::Invalid);
    State& s = *state_;
    if (s.failure) return Fail(*s.failure);
    if (s.finished || buffer.empty()) return 0;
    std::size_t got = 0;
    if (!s.ended) {
        auto pulled = s.pull(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size());
        if (!pulled) return pulled;
        got = *pulled;
    }
    if (got > 0) {
        s.produced += got;
        // More than the directory promised: no need to inflate the rest.
        if (s.produced > s.where.size) return s.fail("zip archive inconsistent");
        s.crc = static_cast<std::uint32_t>(
            crc32(s.crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got)));
        return got;
    }
    if (s.crc != s.where.crc) return s.fail("CRC error");
    if (s.produced != s.where.size) return s.fail("zip archive inconsistent");
    s.finished = true;
    return 0;
}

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
    try {
        auto archive = std::make_shared<Archive>();
        // Sharing everything, as a file open for reading on Linux blocks nothing.
        archive->file = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (archive->file == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                return Fail("zip: no such file", ErrorKind::NotFound);
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
                return Fail("zip: can't open file: Permission denied", ErrorKind::Permission);
            return Fail(fmt::format("zip: can't open file: {}", SystemErrorText(code)),
                        ErrorKind::Io);
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(archive->file, &size)) return Fail("zip: read error", ErrorKind::Io);
        archive->fileSize = static_cast<std::uint64_t>(size.QuadPart);

        auto directory = findDirectory(*archive);
        if (!directory) return Fail(directory.error());
        // Each record takes 46 bytes at least, which bounds a forged count.
        if (directory->count > directory->size / kDirectoryHeaderSize) return Fail(inconsistent());
        std::vector<unsigned char> records(static_cast<std::size_t>(directory->size));
        auto got = archive->readAt(directory->offset, records.data(), records.size());
        if (!got || *got != records.size()) return Fail("zip: read error", ErrorKind::Io);

        std::vector<ZipEntryInfo> entries(static_cast<std::size_t>(directory->count));
        archive->locations.resize(entries.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto length = parseRecord(records.data() + at, records.size() - at, entries[i],
                                      archive->locations[i]);
            if (!length) return Fail(inconsistent());
            at += *length;
        }
        return ZipReader(std::move(archive), std::move(entries));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: open {}: {}", path, e.what()));
    }
}

Result<ZipEntryReader> ZipReader::OpenEntry(std::size_t index) {
    if (!archive_) return Fail("zip: archive closed", ErrorKind::Invalid);
    if (index >= entries_.size()) return Fail("zip: no such entry", ErrorKind::NotFound);
    const std::string& name = entries_[index].name;
    try {
        const Location& where = archive_->locations[index];
        if (where.flags & kFlagEncrypted)
            return Fail("zip: " + name + ": encryption method not supported", ErrorKind::Invalid);
        if (where.method != 0 && where.method != Z_DEFLATED)
            return Fail("zip: " + name + ": compression method not supported", ErrorKind::Invalid);

        unsigned char local[kLocalHeaderSize];
        auto got = archive_->readAt(where.headerOffset, local, sizeof local);
        if (!got) return Fail("zip: " + name + ": read error", ErrorKind::Io);
        if (*got != sizeof local || le(local, 4) != kLocalSignature)
            return Fail(inconsistent(name));
        const std::uint64_t dataOffset =
            where.headerOffset + kLocalHeaderSize + le(local + 26, 2) + le(local + 28, 2);
        if (dataOffset > archive_->fileSize ||
            where.compressedSize > archive_->fileSize - dataOffset)
            return Fail(inconsistent(name));

        auto state = std::make_unique<ZipEntryReader::State>();
        state->archive = archive_;
        state->name = name;
        state->where = where;
        state->dataOffset = dataOffset;
        if (where.method == Z_DEFLATED) {
            state->input.resize(kInputBlock);
            if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK)
                return Fail("zip: " + name + ": zlib error: " + zError(Z_MEM_ERROR),
                            ErrorKind::Other);
            state->inflating = true;
        }
        return ZipEntryReader(std::move(state));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: {}: {}", name, e.what()));
    }
}

void ZipReader::Close() {
    archive_.reset();
}

}  // namespace tarnholt::platform
