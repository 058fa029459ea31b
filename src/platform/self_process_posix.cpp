#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/self_process.h"

namespace tarnholt::platform {
namespace {

// After a rename /proc/self/exe names the new place (or "... (deleted)"), so
// the path is read once, before main.
Result<std::string> ReadExecutablePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return Fail(Errorf("readlink /proc/self/exe: {}", std::strerror(errno)));
    return std::string(buf, static_cast<size_t>(n));
}

const Result<std::string> kExecutableAtStart = ReadExecutablePath();

}  // namespace

Result<std::string> ExecutablePath() {
    return kExecutableAtStart;
}

int ParentPid() {
    return static_cast<int>(::getppid());
}

std::optional<std::string> GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}

}  // namespace tarnholt::platform
