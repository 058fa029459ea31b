#include "http_server/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "logger/logger.h"

namespace tarnholt::http_server {
namespace {

// A burst of page loads must not be refused by the kernel before we see it.
constexpr int kBacklog = SOMAXCONN > 128 ? SOMAXCONN : 128;
constexpr int kRetryAfterFailureMs = 100;
constexpr int kJoinEveryMs = 1000;

}  // namespace

LoopbackServer::LoopbackServer(HttpService& service, HttpLimits limits)
    : service_(service), limits_(limits) {}

LoopbackServer::~LoopbackServer() {
    Stop();
    Threads all;
    {
        std::lock_guard lock(mu_);
        all.swap(threads_);
        finished_.clear();
    }
    for (std::thread& t : all) t.join();
}

Result<int> LoopbackServer::Listen(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return Fail(fmt::format("cannot open a socket: {}", std::strerror(errno)));
    int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), kBacklog) != 0)
        return Fail(fmt::format("cannot listen on 127.0.0.1:{}: {}", port, std::strerror(errno)));
    socklen_t length = sizeof address;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Fail(fmt::format("cannot read the bound port: {}", std::strerror(errno)));
    listener_ = std::move(fd);
    return int(ntohs(address.sin_port));
}

void LoopbackServer::Run() {
    while (listener_ && !stop_.Raised()) {
        bool connections_open;
        {
            // At the cap, clients wait in the backlog until a slot frees.
            std::unique_lock lock(mu_);
            slot_free_.wait(lock,
                            [&] { return stop_.Raised() || open_ < limits_.max_connections; });
            connections_open = open_ > 0;
        }
        JoinFinished();
        if (stop_.Raised()) break;
        // While connections are open, wake now and then to join the threads
        // of those that have ended.
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, connections_open ? kJoinEveryMs : -1) <= 0 || fds[1].revents) continue;
        UniqueFd socket(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket) {
            // Out of descriptors or memory: the client stays queued; try
            // again shortly rather than spin.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                ::poll(&fds[1], 1, kRetryAfterFailureMs);
            continue;
        }
        Start(std::move(socket));
    }
    std::lock_guard lock(mu_);
    listener_.Reset();
}

void LoopbackServer::Stop() {
    stop_.Raise();
    std::lock_guard lock(mu_);
    slot_free_.notify_all();
}

void LoopbackServer::Start(UniqueFd socket) {
    int one = 1;
    // Event stream pieces and small answers go out at once.
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mu_);
    auto slot = threads_.emplace(threads_.end());
    try {
        *slot = std::thread([this, slot, socket = std::move(socket)]() mutable {
            ServeConnection(std::move(socket), service_, limits_, stop_);
            Finished(slot);
        });
    } catch (const std::system_error& e) {
        // The socket went with the thread that never started.
        threads_.erase(slot);
        TLOG("loopback front: no thread for a connection: {}", e.what());
        return;
    }
    ++open_;
}

void LoopbackServer::Finished(Threads::iterator thread) {
    std::lock_guard lock(mu_);
    finished_.push_back(thread);
    --open_;
    slot_free_.notify_all();
}

void LoopbackServer::JoinFinished() {
    Threads done;
    {
        std::lock_guard lock(mu_);
        for (auto thread : finished_) done.splice(done.end(), threads_, thread);
        finished_.clear();
    }
    for (std::thread& t : done) t.join();
}

}  // namespace tarnholt::http_server
