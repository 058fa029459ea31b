/*
 * Keeps files under names derived from their MD5, so the same contents are stored once. Each way
 * in works out the digest and size, returns early when the store already has them, and otherwise
 * makes the folder and brings the data in under its final name by a rename or an atomic write.
 * Small RAII and retry helpers wrap the POSIX calls. The counters of written and unchanged files
 * move on success alone.
 */
#include "content_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/path.h"
#include "platform/atomic_file.h"
#include "platform/md5.h"
#include "tree_layout.h"

namespace tarnholt::publish {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBlock = 256 * 1024;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // One object owns each descriptor; a copy would close the same number twice, perhaps after it
    // was reused for another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Leaves -1 behind so the destructor does nothing; PutFile uses this to close by hand and see
    // the result.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string SystemError(int err) {
    return std::strerror(err);
}

// Reads up to `size` bytes, retrying interrupted reads; 0 at the end.
Result<size_t> ReadSome(int fd, char* buffer, size_t size, const std::string& name) {
    // A short count is normal and callers loop until 0; a read interrupted by a signal is tried
    // again.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return Fail(Errorf("cannot read {}: {}", name, SystemError(errno)));
    }
}

Status WriteAll(int fd, const char* data, size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(Errorf("cannot write {}: {}", name, SystemError(errno)));
        // write may take part of the data: if 100 KiB of a 256 KiB block go out, the next round
        // sends the other 156.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

Result<FileDigest> DigestFile(const fs::path& file) {
    const std::string name = PathToUtf8(file);
    Fd in(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return Fail(Errorf("cannot read {}: {}", name, SystemError(errno)));
    platform::Md5 md5;
    FileDigest digest;
    std::string block(kBlock, '\0');
    for (;;) {
        TARNHOLT_ASSIGN_OR_RETURN(auto got, ReadSome(in.Get(), block.data(), block.size(), name));
        if (got == 0) break;
        md5.Update(std::string_view(block.data(), got));
        // The size is counted from the bytes read, not asked of the file system, so it describes
        // the same bytes as the MD5.
        digest.size += static_cast<int64_t>(got);
    }
    digest.md5 = md5.HexDigest();
    if (digest.md5.empty()) return Fail("this system offers no MD5");
    return digest;
}

fs::path ContentStore::DiskPath(std::string_view md5) const {
    return tree_ / PathFromUtf8(ContentPath(md5));
}

Status ContentStore::MakeFolder(std::string_view md5) const {
    std::error_code ec;
    const fs::path folder = DiskPath(md5).parent_path();
    fs::create_directories(folder, ec);
    if (ec) return Fail(Errorf("cannot make the folder {}: {}", PathToUtf8(folder), ec.message()));
    return {};
}

// Compares name and size without reading the contents: a file cut short counts as missing and is
// written again.
bool ContentStore::Has(std::string_view md5, int64_t size) const {
    std::error_code ec;
    const fs::path file = DiskPath(md5);
    return fs::is_regular_file(file, ec) &&
           fs::file_size(file, ec) == static_cast<uintmax_t>(size) && !ec;
}

// Makes up a name without creating or reserving it. It lies inside the tree so that the later
// rename stays on one file system, which rename needs.
fs::path ContentStore::TempPath(std::string_view suffix) const {
    std::random_device rd;
    return tree_ / "files" /
           (".publish-" + std::to_string(rd()) + std::to_string(rd()) + std::string(suffix));
}

// `digest` comes from an earlier DigestFile. The copy is hashed again on the way, because the
// source may have changed since.
Result<StoredFile> ContentStore::PutFile(const fs::path& file, const FileDigest& digest) {
    StoredFile stored{digest.md5, digest.size, ContentPath(digest.md5)};
    if (Has(digest.md5, digest.size)) {
        ++unchanged_;
        return stored;
    }
    TARNHOLT_RETURN_IF_ERROR(MakeFolder(digest.md5));
    const std::string source = PathToUtf8(file);
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return Fail(Errorf("cannot read {}: {}", source, SystemError(errno)));
    const std::string target = PathToUtf8(DiskPath(digest.md5));
    std::string temp;
    int out_fd = -1;
    // O_EXCL refuses a name already in use; that case alone draws a new name, up to 16 times, and
    // other errors end at once.
    for (int attempt = 0; attempt < 16 && out_fd < 0; ++attempt) {
        temp = PathToUtf8(TempPath(".tmp"));
        out_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out_fd < 0 && errno != EEXIST)
            return Fail(Errorf("cannot write {}: {}", temp, SystemError(errno)));
    }
    if (out_fd < 0) return Fail(Errorf("cannot make a temporary file beside {}", target));
    Fd out(out_fd);
    // From here on a failure must go through this, or the temporary file would stay in the tree.
    auto abandon = [&](Error e) {
        ::unlink(temp.c_str());
        return Fail(std::move(e));
    };

    platform::Md5 md5;
    int64_t size = 0;
    std::string block(kBlock, '\0');
    for (;;) {
        auto got = ReadSome(in.Get(), block.data(), block.size(), source);
        if (!got) return abandon(got.error());
        if (*got == 0) break;
        md5.Update(std::string_view(block.data(), *got));
        size += static_cast<int64_t>(*got);
        if (auto wrote = WriteAll(out.Get(), block.data(), *got, temp); !wrote)
            return abandon(wrote.error());
    }
    // Without this check, changed contents would be stored under the MD5 of the old ones.
    if (size != digest.size || md5.HexDigest() != digest.md5)
        return abandon(Errorf("{} changed while it was published; publish again", source));
    // Flushed before the rename, so that a crash does not leave the final name on a file whose
    // data never reached the disk.
    if (::fsync(out.Get()) != 0)
        return abandon(Errorf("cannot flush {}: {}", temp, SystemError(errno)));
    // close can report a write error that came late, so its result is checked before the file gets
    // its name.
    if (::close(out.Release()) != 0)
        return abandon(Errorf("cannot write {}: {}", temp, SystemError(errno)));
    // The rename replaces the target in one step: readers see the old state or the whole file.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return abandon(Errorf("cannot put {} in place: {}", target, SystemError(errno)));
    ++written_;
    written_bytes_ += size;
    return stored;
}

Result<StoredFile> ContentStore::PutBytes(std::string_view bytes) {
    StoredFile stored{platform::Md5Hex(bytes), static_cast<int64_t>(bytes.size()), ""};
    // Tested before ContentPath, which needs a real digest to build the path from.
    if (stored.md5.empty()) return Fail("this system offers no MD5");
    stored.path = ContentPath(stored.md5);
    if (Has(stored.md5, stored.size)) {
        ++unchanged_;
        return stored;
    }
    TARNHOLT_RETURN_IF_ERROR(MakeFolder(stored.md5));
    TARNHOLT_RETURN_IF_ERROR(platform::WriteFileAtomic(PathToUtf8(DiskPath(stored.md5)), bytes));
    ++written_;
    written_bytes_ += stored.size;
    return stored;
}

// Takes over a finished file: it is removed when the store already holds its contents, otherwise
// renamed into place. `temp` must be on the tree's file system, as names from TempPath are.
Result<StoredFile> ContentStore::Adopt(const fs::path& temp) {
    const std::string name = PathToUtf8(temp);
    TARNHOLT_ASSIGN_OR_RETURN(auto digest, DigestFile(temp));
    StoredFile stored{digest.md5, digest.size, ContentPath(digest.md5)};
    std::error_code ec;
    if (Has(stored.md5, stored.size)) {
        fs::remove(temp, ec);
        ++unchanged_;
        return stored;
    }
    TARNHOLT_RETURN_IF_ERROR(MakeFolder(stored.md5));
    // Opened just for fsync, which also works on a read-only descriptor and flushes what others
    // wrote to the file.
    Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0)
        return Fail(Errorf("cannot flush {}: {}", name, SystemError(errno)));
    fs::rename(temp, DiskPath(stored.md5), ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(
            Errorf("cannot put {} in place: {}", PathToUtf8(DiskPath(stored.md5)), ec.message()));
    }
    ++written_;
    written_bytes_ += stored.size;
    return stored;
}

}  // namespace tarnholt::publish
