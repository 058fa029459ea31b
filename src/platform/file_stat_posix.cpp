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
    FileStat out;
    out.regular = S_ISREG(st.st_mode);
    if (out.regular) out.size = static_cast<int64_t>(st.st_size);
    out.modifiedUnixNanos = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return out;
}

}  // namespace tarnholt::platform
