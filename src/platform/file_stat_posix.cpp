/*
 * One stat call supplies the whole snapshot, and a missing path becomes an empty optional rather
 * than an error.
 */
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/file_stat.h"

namespace tarnholt::platform {

Result<std::optional<FileStat>> StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return std::nullopt;
        return Fail(Errorf("stat {}: {}", path, std::generic_category().message(err)));
    }
    // Size and run bit are filled for regular files alone, so a folder keeps 0 and false.
    FileStat out;
    out.regular = S_ISREG(st.st_mode);
    if (out.regular) out.size = static_cast<int64_t>(st.st_size);
    out.modified_unix_nanos =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.executable = out.regular && (st.st_mode & S_IXUSR) != 0;
    return out;
}

Status AllowRunning(const std::string& path) {
    struct stat st {};
    // The present mode is read first because chmod replaces it whole. Shifting the read bits right
    // by two lands them on the run bits: 0640 gives 0440 >> 2 = 0110, so the file becomes 0750.
    if (::stat(path.c_str(), &st) != 0 ||
        ::chmod(path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0)
        return Fail(Errorf("chmod {}: {}", path, std::generic_category().message(errno)));
    return {};
}

}  // namespace tarnholt::platform
