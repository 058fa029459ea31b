// A bare TCP client for tests of the loopback front: sends bytes exactly as
// given (malformed, partial or endless) and reads what comes back, with a
// hang guard on every wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnholt::testing {

struct RawResponse {
    int status = 0;
    std::string head;  // status line and fields
    std::string body;  // by Content-Length, or up to the close without one
};

class RawConnection {
public:
    static constexpr auto kGuard = std::chrono::seconds(20);

    // A `receive_buffer` fixes the client's window: what it does not read
    // then stays with the server.
    explicit RawConnection(int port, int receive_buffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
        }
        timeval guard{std::chrono::seconds(kGuard).count(), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // False once the server has closed its end or stopped taking bytes for
    // the whole guard.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(size_t(n));
        }
        return true;
    }

    // Whether something (or the end) arrives within `wait`.
    bool Readable(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, int(wait.count())) > 0;
    }

    // The status line and fields of the next response, its body left to
    // read; nullopt when the connection ends (or the guard passes) first.
    std::optional<RawResponse> ReadHead() {
        size_t head_end;
        while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return std::nullopt;
        RawResponse response;
        response.head = buffer_.substr(0, head_end);
        response.status = std::atoi(response.head.c_str() + 9);
        buffer_.erase(0, head_end + 4);
        return response;
    }

    // The next whole response; nullopt when it is cut short.
    std::optional<RawResponse> ReadResponse() {
        auto response = ReadHead();
        if (!response) return std::nullopt;
        auto length = ContentLength(response->head);
        if (!length) {
            while (Fill()) {
            }
            response->body = std::move(buffer_);
            buffer_.clear();
            return response;
        }
        while (buffer_.size() < *length)
            if (!Fill()) return std::nullopt;
        response->body = buffer_.substr(0, *length);
        buffer_.erase(0, *length);
        return response;
    }

    // True when the server ends the connection (a close or a reset) within
    // the guard with nothing more to read.
    bool EndsWithoutMore() {
        if (!buffer_.empty()) return false;
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Writes `chunk` over and over, up to `limit` bytes; true when the
    // server refused more before that (the connection is over on its side).
    bool RefusesMoreWithin(size_t limit) {
        const std::string chunk(64 * 1024, 'x');
        for (size_t sent = 0; sent < limit; sent += chunk.size())
            if (!Send(chunk)) return errno == EPIPE || errno == ECONNRESET;
        return false;
    }

    int Fd() const { return fd_; }

private:
    static std::optional<size_t> ContentLength(const std::string& head) {
        for (size_t pos = head.find("\r\n"); pos != std::string::npos;
             pos = head.find("\r\n", pos + 2)) {
            std::string_view line(head.c_str() + pos + 2);
            line = line.substr(0, line.find("\r\n"));
            constexpr std::string_view kName = "content-length:";
            if (line.size() > kName.size() &&
                std::equal(kName.begin(), kName.end(), line.begin(),
                           [](char a, char b) { return a == std::tolower(b); }))
                return std::stoul(std::string(line.substr(kName.size())));
        }
        return std::nullopt;
    }

    bool Fill() {
        char chunk[64 * 1024];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }

    int fd_;
    std::string buffer_;
};

}  // namespace tarnholt::testing
