/*
 * Replaces a file through a temporary sibling that is written, synced and closed before it is
 * renamed over the target. Syncing first matters: otherwise a crash could leave the new name on
 * incomplete data. A failure up to the rename leaves the old file in place.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/atomic_file.h"

namespace tarnholt::platform {
namespace {

Error OsError(std::string_view op, const std::string& path, int err) {
    return Errorf("{} {}: {}", op, path, std::strerror(err));
}

// "cfg/a.json" gives "cfg/.a.json.tmp-" plus a random number; the same folder is used because
// rename cannot cross file systems.
std::string TempNameFor(const std::string& path) {
    std::random_device rd;
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".tmp-" + std::to_string(rd());
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    struct stat existing {};
    bool exists = ::stat(path.c_str(), &existing) == 0;

    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name already taken, and only that failure earns another random name.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempNameFor(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return Fail(OsError("open", temp, errno));
    }
    if (fd < 0) return Fail(OsError("open", temp, EEXIST));

    // The Error argument is built before this body runs, so close and unlink cannot disturb its
    // errno.
    auto abandon = [&](Error e) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(std::move(e));
    };
    // Undoes the umask's effect on the mode given to open.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return abandon(OsError("chmod", temp, errno));
    // write may take only part of the bytes, so continue from done.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(OsError("write", temp, errno));
        done += size_t(n);
    }
    if (::fsync(fd) != 0) return abandon(OsError("sync", temp, errno));
    // Not sent through abandon, which would close the descriptor again.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return Fail(OsError("close", temp, err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return Fail(OsError("rename", path, err));
    }
    // Make the rename itself durable.
    auto slash = path.find_last_of('/');
    // "a.json" gives ".", "/a.json" gives "/", "cfg/a.json" gives "cfg".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return {};
}

}  // namespace tarnholt::platform
