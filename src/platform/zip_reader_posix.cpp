/*
 * Reads ZIP archives through libzip. Open lists all entries up front, and OpenEntry then gives a
 * reader that decompresses as Read is called. The reader and its open entries share ownership of
 * one archive handle, which is discarded when the last of them lets go. Failures from libzip pass
 * through ZipError, which words the message and picks the kind.
 */
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/error_text.h"
#include "platform/zip_reader.h"

namespace tarnholt::platform {
namespace {

// The bits of a Unix mode that hold the file type; the constant below is their value for a folder.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kDosDirectory = 0x10;

// libzip keeps its own code and, for some failures, the system's errno beside it. A failed open
// needs both: ENOENT and EACCES get kinds of their own, and other causes count as I/O errors.
// Damaged or unsupported archives are kInvalid.
ErrorKind KindOf(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOENT: return ErrorKind::kNotFound;
        case ZIP_ER_OPEN:
            if (zip_error_code_system(error) == ENOENT) return ErrorKind::kNotFound;
            if (zip_error_code_system(error) == EACCES) return ErrorKind::kPermission;
            return ErrorKind::kIo;
        case ZIP_ER_READ:
        case ZIP_ER_SEEK: return ErrorKind::kIo;
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP: return ErrorKind::kInvalid;
        default: return ErrorKind::kOther;
    }
}

// `context` goes between "zip: " and the library's text.
Error ZipError(zip_error_t* error, const std::string& context = "") {
    // libzip capitalises its messages; ours start in lower case.
    std::string text = LowerFirst(zip_error_strerror(error));
    return Error(context.empty() ? "zip: " + text : "zip: " + context + ": " + text, KindOf(error));
}

// Fills in an entry from what the archive records, with defaults where it records nothing. A name
// ending in "/" makes a folder whatever the attributes say.
ZipEntryInfo Describe(zip_t* archive, zip_uint64_t index, const char* name,
                      const zip_stat_t& stat) {
    ZipEntryInfo info;
    info.name = name;
    // Without the valid flag the field means nothing, so the size stays 0.
    if (stat.valid & ZIP_STAT_SIZE) info.size = stat.size;

    zip_uint8_t system = ZIP_OPSYS_DOS;
    zip_uint32_t attributes = 0;
    // When the attributes cannot be read, zero leads to the default mode and leaves the name alone
    // to mark a folder.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        attributes = 0;
    bool from_unix = system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X;
    // Archives made on Unix keep the mode in the upper half: 0x81ED0000 >> 16 = 0x81ED = 0100755,
    // a regular file with permissions 0755.
    std::uint32_t unix_mode = attributes >> 16;
    info.is_directory = (!info.name.empty() && info.name.back() == '/') ||
                        (from_unix ? (unix_mode & kUnixTypeMask) == kUnixDirectory
                                   : (attributes & kDosDirectory) != 0);
    // Set-id and sticky bits are dropped: an archive has no business making them.
    unsigned permissions = from_unix ? unix_mode & 0777 : 0;
    // Some Unix tools leave the mode out altogether; a file nobody may read
    // helps no one.
    info.mode = permissions != 0 ? permissions : (info.is_directory ? 0755 : 0644);
    return info;
}

}  // namespace

// Sole owner of the libzip handle, held through shared_ptr. Discarding closes the archive without
// writing anything back.
struct ZipReader::Archive {
    zip_t* handle = nullptr;
    explicit Archive(zip_t* h) : handle(h) {}
    ~Archive() { zip_discard(handle); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
};

// One open entry. The destructor's body runs before the members are destroyed, so the file is
// closed while its archive is still there.
struct ZipEntryReader::State {
    std::shared_ptr<ZipReader::Archive> archive;  // kept alive while the entry is read
    zip_file_t* file = nullptr;
    std::string name;
    bool failed = false;  // the error was given by Read already

    ~State() {
        if (file) zip_fclose(file);
    }
};

ZipEntryReader::ZipEntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the header because unique_ptr needs the complete State to destroy it.
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

Result<std::size_t> ZipEntryReader::Read(std::span<std::byte> buffer) {
    // A reader that was closed or moved from ends up here.
    if (!state_ || !state_->file) return Fail("zip: read of a closed entry", ErrorKind::kInvalid);
    // zip_fread returns a signed count, with negative values for errors, so a request must not
    // exceed the signed maximum.
    zip_uint64_t want = std::min<std::size_t>(
        buffer.size(), static_cast<std::size_t>(std::numeric_limits<zip_int64_t>::max()));
    zip_int64_t got = zip_fread(state_->file, buffer.data(), want);
    if (got < 0) {
        // Remembered so that Close does not report the same failure again.
        state_->failed = true;
        return Fail(ZipError(zip_file_get_error(state_->file), "read " + state_->name));
    }
    return static_cast<std::size_t>(got);
}

Status ZipEntryReader::Close() {
    if (!state_ || !state_->file) return {};
    // Taken out of the state so that its destructor does not close the file a second time. The
    // state, and with it the share in the archive, is released only after zip_fclose. A second
    // Close finds nothing and succeeds.
    zip_file_t* file = std::exchange(state_->file, nullptr);
    bool reported = state_->failed;
    int code = zip_fclose(file);
    state_.reset();
    if (code == 0 || reported) return {};
    // zip_fclose gives back only a code, so an error object is built around it to get the text.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Error e = ZipError(&error, "close entry");
    zip_error_fini(&error);
    return Fail(std::move(e));
}

ZipReader::ZipReader(std::shared_ptr<Archive> archive, std::vector<ZipEntryInfo> entries)
    : archive_(std::move(archive)), entries_(std::move(entries)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

// Ownership of the source changes on the way: until zip_open_from_source succeeds it must be freed
// here, afterwards it belongs to the handle. The error object is finished on both the failing and
// the successful path.
Result<ZipReader> ZipReader::Open(const std::string& path) {
    try {
        zip_error_t error;
        zip_error_init(&error);
        auto fail_with = [&error]() {
            Error e = ZipError(&error);
            zip_error_fini(&error);
            return Fail(std::move(e));
        };
        zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
        if (!source) return fail_with();
        // libzip takes an empty file for an archive with no entries; a
        // download cut short to nothing is not that.
        zip_stat_t source_stat;
        zip_stat_init(&source_stat);
        // The size is judged only if libzip knows it; if not, opening goes on and decides.
        if (zip_source_stat(source, &source_stat) == 0 && (source_stat.valid & ZIP_STAT_SIZE) &&
            source_stat.size == 0) {
            zip_source_free(source);
            zip_error_set(&error, ZIP_ER_NOZIP, 0);
            return fail_with();
        }
        zip_t* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!handle) {
            zip_source_free(source);
            return fail_with();
        }
        zip_error_fini(&error);
        // From here on an early return, such as for an unreadable entry, discards the handle by
        // itself.
        auto archive = std::make_shared<Archive>(handle);

        zip_int64_t count = zip_get_num_entries(handle, 0);
        std::vector<ZipEntryInfo> entries;
        // A negative count cast to size_t would ask for an enormous block, hence the check.
        entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            auto index = static_cast<zip_uint64_t>(i);
            const char* name = zip_get_name(handle, index, ZIP_FL_ENC_GUESS);
            zip_stat_t stat;
            if (!name || zip_stat_index(handle, index, 0, &stat) != 0)
                return Fail(ZipError(zip_get_error(handle), "entry " + std::to_string(i)));
            // Each index adds one entry or ends the call, so a position in entries is also
            // libzip's index, which OpenEntry relies on.
            entries.push_back(Describe(handle, index, name, stat));
        }
        return ZipReader(std::move(archive), std::move(entries));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: open {}: {}", path, e.what()));
    }
}

// The entry list survives Close, so the archive pointer is what tells whether entries can still be
// opened. It is null after a move as well.
Result<ZipEntryReader> ZipReader::OpenEntry(std::size_t index) {
    if (!archive_) return Fail("zip: archive closed", ErrorKind::kInvalid);
    if (index >= entries_.size()) return Fail("zip: no such entry", ErrorKind::kNotFound);
    try {
        auto state = std::make_unique<ZipEntryReader::State>();
        // This share keeps the handle valid for the entry even if the reader is closed or
        // destroyed first.
        state->archive = archive_;
        state->name = entries_[index].name;
        state->file = zip_fopen_index(archive_->handle, index, 0);
        if (!state->file) return Fail(ZipError(zip_get_error(archive_->handle), state->name));
        return ZipEntryReader(std::move(state));
    } catch (const std::exception& e) {
        return Fail(Errorf("zip: {}: {}", entries_[index].name, e.what()));
    }
}

// Gives up the reader's share only; with entries still open, the handle lives until the last one
// is closed or destroyed.
void ZipReader::Close() {
    archive_.reset();
}

}  // namespace tarnholt::platform
