/*
 * Holds a process through a pidfd, which Kill signals and WaitFor polls. Open must come first, as
 * it makes the descriptor both depend on; Handle closes it again.
 */
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/other_process.h"

namespace tarnholt::platform {
// A pidfd: it keeps naming the same process even after the id is reused,
// and becomes readable when that process ends.
struct OtherProcess::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

OtherProcess::OtherProcess(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OtherProcess::~OtherProcess() = default;

Result<std::unique_ptr<OtherProcess>> OtherProcess::Open(int pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) return Fail(Errorf("pidfd_open: {}", ErrnoText(errno)));
    auto handle = std::make_unique<Handle>();
    handle->fd = static_cast<int>(fd);
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<OtherProcess>(new OtherProcess(std::move(handle)));
}

Status OtherProcess::Kill() {
    if (::syscall(SYS_pidfd_send_signal, handle_->fd, SIGKILL, nullptr, 0) != 0) {
        if (errno == ESRCH) return Fail("os: process already finished");
        return Fail(Errorf("kill: {}", ErrnoText(errno)));
    }
    return {};
}

Result<bool> OtherProcess::WaitFor(std::chrono::milliseconds limit) {
    // A fixed deadline keeps interruptions from stretching the wait: with a limit of 500 ms and a
    // signal after 200, the next poll gets about 300. The steady clock ignores changes to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{handle_->fd, POLLIN, 0};
        // Clamped at 0 because a negative timeout makes poll wait without limit; at 0 it still
        // looks once.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return Fail(Errorf("poll: {}", ErrnoText(errno)));
    }
}

}  // namespace tarnholt::platform
