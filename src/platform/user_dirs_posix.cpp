/*
 * Finds per-user folders from the XDG variables, falling back to HOME, and the executable's folder
 * from /proc. UserConfigDir creates its folder and reports failure as an error; the other two only
 * work out a path and return an empty string when they cannot.
 */
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/path.h"
#include "platform/user_dirs.h"

namespace tarnholt::platform {
namespace {

// Unset and empty variables look the same to callers, so both lead to the fallback.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

Result<std::string> UserConfigDir() {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = Env("HOME");
        if (home.empty()) return Fail("neither $XDG_CONFIG_HOME nor $HOME is defined");
        base = home + "/.config";
    }
    std::string dir = base + "/tarnholt";
    std::error_code ec;
    // A folder that already exists is no error, and the chmod below applies to it as well as to a
    // new one.
    std::filesystem::create_directories(PathFromUtf8(dir), ec);
    if (ec) return Fail(Errorf("mkdir {}: {}", dir, ec.message()));
    ::chmod(dir.c_str(), 0700);
    return dir;
}

std::string DefaultDataDir() {
    std::string base = Env("XDG_DATA_HOME");
    if (!base.empty()) return base;
    std::string home = Env("HOME");
    return home.empty() ? "" : home + "/.local/share";
}

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink writes no terminating zero, so the length comes from n.
    std::string exe(buf, size_t(n));
    auto slash = exe.find_last_of('/');
    // The root keeps its slash: "/app" gives "/", while "/opt/x/app" gives "/opt/x".
    return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace tarnholt::platform
