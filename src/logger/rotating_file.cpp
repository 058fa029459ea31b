/*
 * Appends blocks to a log file that is opened on demand, with size_ as its running length so that
 * a write needs no stat. Write goes through OpenExistingOrNew when no file is open and through
 * Rotate when the block would not fit; both can lead to OpenNew, which renames what is at the path
 * before it creates a fresh file. Write and Close take mu_, and the private methods count on it
 * being held. The clean-up task runs without that lock: it reads path_ and clock_, which are
 * const.
 */
#include "logger/rotating_file.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/path.h"

namespace tarnholt::logger {

namespace fs = std::filesystem;

namespace {

// The C library's reason for the last failed call; filebuf reports none itself.
std::string LastErrorText() {
    // Callers set errno to 0 before the call they report on, so zero here means that call gave no
    // reason, and an older failure is not blamed.
    int code = errno;
    if (code == 0) return "unknown error";
    return std::generic_category().message(code);
}

// Folders are made like `mkdir -p` with mode 0755: the umask may take more
// away, never give more.
Status MakeFolders(const fs::path& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return {};
    std::vector<fs::path> missing;
    // For /a/b/c with only /a present, this collects /a/b/c, then /a/b, and stops at /a. The later
    // loop runs in reverse so that each parent is made before its child.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (fs::exists(fs::status(p, ec))) break;
        missing.push_back(p);
        // A root is its own parent, so without this stop a missing root would loop forever.
        if (p == p.parent_path()) break;
    }
    // The path itself exists but is no directory, for example a plain file with the folder's name.
    if (missing.empty())
        return Fail(Errorf("mkdir {}: {}", PathToUtf8(folder),
                           std::make_error_code(std::errc::not_a_directory).message()));
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // A directory that appeared since the check above, made by another process, is not an
        // error here.
        fs::create_directory(*it, ec);
        if (ec) return Fail(Errorf("mkdir {}: {}", PathToUtf8(*it), ec.message()));
        std::error_code ignored;
        fs::permissions(*it, fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ignored);
    }
    return {};
}

std::unique_ptr<std::filebuf> OpenFile(const fs::path& path, std::ios::openmode mode) {
    auto file = std::make_unique<std::filebuf>();
    // Unbuffered: every block reaches the file with the write that hands it over.
    file->pubsetbuf(nullptr, 0);
    errno = 0;
    if (!file->open(path, mode | std::ios::out | std::ios::binary)) return nullptr;
    return file;
}

}  // namespace

RotatingFile::RotatingFile(fs::path path, Clock clock)
    : path_(std::move(path)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      cleanup_([this] { RemoveOldCopies(path_, clock_(), OldCopyLimits{}); }) {}

RotatingFile::~RotatingFile() = default;

Progress<std::size_t> RotatingFile::Write(std::string_view block) {
    try {
        std::lock_guard lock(mu_);
        const auto length = static_cast<std::int64_t>(block.size());
        // Refused before anything is opened or rotated, since even an empty file could not hold
        // the block.
        if (length > kMaxSize)
            return {0,
                    Fail(Errorf("write length {} exceeds maximum file size {}", length, kMaxSize))};
        if (!file_) {
            if (Status opened = OpenExistingOrNew(block.size()); !opened)
                return {0, Fail(opened.error())};
        }
        // The limit itself is allowed. With kMaxSize at 5242880 and size_ at 5242800, a block of
        // 80 bytes still fits, while one of 81 rotates first.
        if (size_ + length > kMaxSize) {
            if (Status rotated = Rotate(); !rotated) return {0, Fail(rotated.error())};
        }
        errno = 0;
        std::streamsize written = file_->sputn(block.data(), length);
        if (written < 0) written = 0;
        // The bytes of a short write are in the file too, so they count toward the limit even
        // though an error is returned.
        size_ += written;
        Progress<std::size_t> result{static_cast<std::size_t>(written), {}};
        if (written < length)
            result.status = Fail(Error(
                fmt::format("write {}: {}", PathToUtf8(path_), LastErrorText()), ErrorKind::kIo));
        return result;
    } catch (const std::exception& e) {
        return {0, Fail(Error(fmt::format("write {}: {}", PathToUtf8(path_), e.what()),
                              ErrorKind::kIo))};
    } catch (...) {
        return {0, Fail(Error(fmt::format("write {}: unknown error", PathToUtf8(path_)),
                              ErrorKind::kIo))};
    }
}

Status RotatingFile::Close() {
    try {
        std::lock_guard lock(mu_);
        return CloseFile();
    } catch (...) {
        return Fail(Errorf("close {}: unknown error", PathToUtf8(path_)));
    }
}

void RotatingFile::WaitForCleanupForTest() {
    cleanup_.WaitIdle();
}

Status RotatingFile::OpenExistingOrNew(std::size_t block_length) {
    // Asked for at each reopening as well as after a rotation, so copies that grew too old are
    // pruned even in runs that never fill the log.
    RequestCleanup();
    std::error_code ec;
    fs::file_status status = fs::status(path_, ec);
    // Tested before ec, because a missing file can set ec as well and is no failure here.
    if (status.type() == fs::file_type::not_found) return OpenNew();
    if (ec)
        return Fail(
            Errorf("error getting log file info: stat {}: {}", PathToUtf8(path_), ec.message()));
    // Anything but a regular file, such as a device, counts as empty, since it has no meaningful
    // file size.
    std::int64_t size = 0;
    if (fs::is_regular_file(status)) {
        std::uintmax_t bytes = fs::file_size(path_, ec);
        if (ec)
            return Fail(Errorf("error getting log file info: stat {}: {}", PathToUtf8(path_),
                               ec.message()));
        size = static_cast<std::int64_t>(bytes);
    }
    // Stricter than the check in Write: an existing file of 5242800 bytes and a block of 80 reach
    // the limit exactly and rotate. No file is open at this point, so the close inside Rotate does
    // nothing.
    if (size + static_cast<std::int64_t>(block_length) >= kMaxSize) return Rotate();
    auto file = OpenFile(path_, std::ios::app);
    // A log we cannot append to is set aside for a fresh one.
    if (!file) return OpenNew();
    file_ = std::move(file);
    size_ = size;
    return {};
}

Status RotatingFile::OpenNew() {
    TARNHOLT_RETURN_IF_ERROR(MakeFolders(path_.parent_path()),
                             "can't make directories for new logfile: {}");
    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
    std::error_code ec;
    fs::file_status status = fs::status(path_, ec);
    if (!ec && fs::exists(status)) {
        // Read while the old file is still at this path. A mode of 0640 later takes 0137 off the
        // new file; bits are only removed, so the umask still holds.
        mode = status.permissions();
        fs::path backup = BackupPath(path_, clock_());
        // The rename must come before the open below, whose trunc mode would otherwise wipe the
        // old log.
        fs::rename(path_, backup, ec);
        if (ec)
            return Fail(Errorf("can't rename log file: rename {} {}: {}", PathToUtf8(path_),
                               PathToUtf8(backup), ec.message()));
    }
    auto file = OpenFile(path_, std::ios::trunc);
    if (!file)
        return Fail(
            Errorf("can't open new logfile: open {}: {}", PathToUtf8(path_), LastErrorText()));
    // The new file keeps the old one's access rights, or is private to the user.
    fs::permissions(path_, fs::perms::all & ~mode, fs::perm_options::remove, ec);
    file_ = std::move(file);
    size_ = 0;
    return {};
}

Status RotatingFile::Rotate() {
    // Closed before OpenNew renames it, because Windows can refuse to rename an open file. If
    // either step fails, file_ is null and the next Write starts again from OpenExistingOrNew.
    TARNHOLT_RETURN_IF_ERROR(CloseFile());
    TARNHOLT_RETURN_IF_ERROR(OpenNew());
    RequestCleanup();
    return {};
}

Status RotatingFile::CloseFile() {
    if (!file_) return {};
    errno = 0;
    bool closed = file_->close() != nullptr;
    // Dropped even when the close failed, so that the next write opens the file anew instead of
    // using this buffer.
    file_.reset();
    if (!closed) return Fail(Errorf("close {}: {}", PathToUtf8(path_), LastErrorText()));
    return {};
}

void RotatingFile::RequestCleanup() {
    cleanup_.Request();
}

}  // namespace tarnholt::logger
