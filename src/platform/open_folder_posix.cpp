/*
 * Starts xdg-open directly, without a shell, so spaces and quotes in the path need no escaping.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/open_folder.h"

extern char** environ;

namespace tarnholt::platform {

Status OpenFolder(const std::string& path) {
    std::string program = "xdg-open";
    std::string arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno.
    int failed = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (failed != 0) return Fail(Errorf("exec: \"xdg-open\": {}", std::strerror(failed)));
    // Reaped in the background so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt waitpid before the child ends, so EINTR means wait again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace tarnholt::platform
