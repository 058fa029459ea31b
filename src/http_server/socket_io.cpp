/*
 * Moves bytes over a non-blocking socket by pairing recv and send with a poll that can also watch
 * a stop descriptor. Deadlines are absolute points in time, so retries and partial transfers share
 * one budget instead of starting the wait afresh.
 */
#include "http_server/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tarnholt::http_server {
namespace {

constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 1 << 20;

// Waits until `events` on `fd`; false on the deadline or a stop request.
bool WaitFor(int fd, short events, SteadyTime deadline, int stop_fd, bool& stopped) {
    for (;;) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
        int n = ::poll(fds, stop_fd >= 0 ? 2 : 1, int(std::min<long long>(left.count(), 60'000)));
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        // Looked at before the socket, so a stop wins when both are ready.
        if (stop_fd >= 0 && fds[1].revents) {
            stopped = true;
            return false;
        }
        // poll also reports errors and hang-ups here unasked; the recv or send that follows then
        // finds out which.
        if (fds[0].revents) return true;
    }
}

}  // namespace

ReadOutcome ReadSome(int fd, std::string& into, size_t max, SteadyTime deadline, int stop_fd) {
    for (;;) {
        bool stopped = false;
        if (!WaitFor(fd, POLLIN, deadline, stop_fd, stopped))
            return stopped ? ReadOutcome::kStopped : ReadOutcome::kTimedOut;
        const size_t old = into.size();
        into.resize(old + max);
        ssize_t n = ::recv(fd, into.data() + old, max, 0);
        // Cuts the buffer back to what arrived; a failed recv (-1) restores the old size.
        into.resize(old + std::max<ssize_t>(n, 0));
        if (n > 0) return ReadOutcome::kData;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return ReadOutcome::kClosed;
    }
}

bool WriteAll(int fd, std::string_view data, SteadyTime deadline, int stop_fd) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        bool stopped = false;
        if (!WaitFor(fd, POLLOUT, deadline, stop_fd, stopped)) return false;
    }
    return true;
}

void LingeringClose(UniqueFd fd, int stop_fd) {
    ::shutdown(fd.Get(), SHUT_WR);
    // Fixed once, so a client that keeps trickling bytes cannot extend it.
    const SteadyTime until = std::chrono::steady_clock::now() + kLingerTime;
    std::string sink;
    for (size_t dropped = 0; dropped < kLingerBytes;) {
        sink.clear();
        if (ReadSome(fd.Get(), sink, 64 * 1024, until, stop_fd) != ReadOutcome::kData) break;
        dropped += sink.size();
    }
}

}  // namespace tarnholt::http_server
