// The lock is an abstract Unix socket per user: it vanishes with its holder,
// so a crashed launcher never leaves a stale lock behind.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "logger/logger.h"
#include "shell/hand_over_message.h"
#include "shell/single_instance.h"

namespace tarnholt::shell {
namespace {

// How long a second start waits for the holder to take its arguments.
constexpr int kHandOverWaitMs = 3000;

// `size` counts only the bytes in use, because an abstract name is delimited by its length and not
// by a NUL.
struct Address {
    sockaddr_un addr{};
    socklen_t size = 0;
};

// One lock per user and display: a launcher on another display has no window
// this one could bring forward.
std::string DisplayName() {
    // Wayland comes first, and a variable set to an empty string counts as unset.
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "";
}

Address LockAddress(const std::string& id) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::string name =
        "tarnholt-" + id + "-" + std::to_string(::getuid()) + "-" + DisplayName();
    // A leading NUL puts the name in the abstract namespace.
    const size_t n = std::min(name.size(), sizeof(a.addr.sun_path) - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    // With id "app", user 1000 and display ":0" the name is "tarnholt-app-1000-:0", 20 bytes, so
    // the size is 2 + 1 + 20 = 23. Passing the whole struct's size would make the trailing zeros
    // part of the name.
    a.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

// Succeeds only at end of stream, so the peer has to close or shut down its writing side. The
// time-out covers each wait for data, not the whole read.
bool ReadAll(int fd, std::string& out, int timeout_ms) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        // Gives up past 1 MiB, so a peer that keeps sending cannot grow the buffer without end.
        if (out.size() > (1u << 20)) return false;
    }
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; a plain write would raise
        // SIGPIPE, which ends the process by default.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

class Holder final : public SingleInstance {
public:
    Holder(int fd, std::function<void(HandOver)> on_hand_over)
        : fd_(fd), on_hand_over_(std::move(on_hand_over)) {
        // With a descriptor of -1 there is no thread and no lock, yet the outcome is still kFirst,
        // so the launcher starts normally.
        if (fd_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~Holder() override {
        stopping_ = true;
        // Makes the blocked accept4 fail so that Serve returns. The descriptor is closed only
        // after the join, or its number could be reused while the thread still accepts on it.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    Outcome GetOutcome() const override { return Outcome::kFirst; }

private:
    void Serve() {
        while (!stopping_) {
            const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            std::string text;
            if (ReadAll(peer, text, kHandOverWaitMs)) {
                HandOver hand_over = DecodeHandOver(text);
                // Runs before the confirmation is sent: a callback slower than the sender's 3000
                // ms wait makes that sender start as an instance of its own.
                if (on_hand_over_) on_hand_over_(std::move(hand_over));
                WriteAll(peer, "1");
            }
            ::close(peer);
        }
    }

    int fd_;
    std::function<void(HandOver)> on_hand_over_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class Handed final : public SingleInstance {
public:
    Outcome GetOutcome() const override { return Outcome::kHandedOver; }
};

// True when the holder took the arguments and confirmed.
bool SendHandOver(const Address& address, const HandOver& ours) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool taken = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.size) == 0) {
        const std::string message = EncodeHandOver(ours);
        // Ending the writing side is what lets the holder's ReadAll finish; the reading side stays
        // open for the "1" that comes back.
        if (WriteAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
            std::string ack;
            taken = ReadAll(fd, ack, kHandOverWaitMs) && ack == "1";
        }
    }
    ::close(fd);
    return taken;
}

}  // namespace

// Binding both tests and takes the lock in one step, so of two simultaneous starts only one gets
// the name. Every failure except a confirmed hand-over ends in a Holder without a lock, so the
// user still gets a launcher.
std::unique_ptr<SingleInstance> SingleInstance::Acquire(
    const std::string& id, const HandOver& ours, std::function<void(HandOver)> on_hand_over,
    const std::function<bool()>& holder_shows_window) {
    const Address address = LockAddress(id);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::make_unique<Holder>(-1, nullptr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.size) == 0 &&
        ::listen(fd, 8) == 0)
        return std::make_unique<Holder>(fd, std::move(on_hand_over));
    // Saved at once, because close may overwrite errno.
    const int bind_error = errno;
    ::close(fd);
    // Asked before anything is sent, so a holder without a window never receives the arguments.
    if (bind_error == EADDRINUSE && holder_shows_window && !holder_shows_window()) {
        TLOG("single instance lock {} is held, but no launcher window is open; starting anyway",
             id);
        return std::make_unique<Holder>(-1, nullptr);
    }
    if (bind_error == EADDRINUSE && SendHandOver(address, ours)) return std::make_unique<Handed>();
    // The holder does not answer: run as a normal instance without the lock.
    TLOG("single instance lock {} is held by a launcher that does not answer; starting anyway", id);
    return std::make_unique<Holder>(-1, nullptr);
}

}  // namespace tarnholt::shell
