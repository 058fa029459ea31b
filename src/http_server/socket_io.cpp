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
bool waitFor(int fd, short events, SteadyTime deadline, int stopFd, bool& stopped) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int n = ::poll(fds, stopFd >= 0 ? 2 : 1, int(std::min<long long>(left.count(), 60'000)));
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        if (stopFd >= 0 && fds[1].revents) {
            stopped = true;
            return false;
        }
        if (fds[0].revents) return true;
    }
}

}  // namespace

ReadOutcome ReadSome(int fd, std::string& into, size_t max, SteadyTime deadline, int stopFd) {
    for (;;) {
        bool stopped = false;
        if (!waitFor(fd, POLLIN, deadline, stopFd, stopped))
            return stopped ? ReadOutcome::Stopped : ReadOutcome::TimedOut;
        const size_t old = into.size();
        into.resize(old + max);
        ssize_t n = ::recv(fd, into.data() + old, max, 0);
        into.resize(old + std::max<ssize_t>(n, 0));
        if (n > 0) return ReadOutcome::Data;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return ReadOutcome::Closed;
    }
}

bool WriteAll(int fd, std::string_view data, SteadyTime deadline, int stopFd) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        bool stopped = false;
        if (!waitFor(fd, POLLOUT, deadline, stopFd, stopped)) return false;
    }
    return true;
}

void LingeringClose(UniqueFd fd, int stopFd) {
    ::shutdown(fd.Get(), SHUT_WR);
    const SteadyTime until = std::chrono::steady_clock::now() + kLingerTime;
    std::string sink;
    for (size_t dropped = 0; dropped < kLingerBytes;) {
        sink.clear();
        if (ReadSome(fd.Get(), sink, 64 * 1024, until, stopFd) != ReadOutcome::Data) break;
        dropped += sink.size();
    }
}

}  // namespace tarnholt::http_server
