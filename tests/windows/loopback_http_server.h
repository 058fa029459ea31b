// A small HTTP/1.1 server on 127.0.0.1 (or another loopback address) for the
// Windows transport tests: each
// connection gets a thread, reads one request and hands it to the handler,
// which answers through the connection as it likes (all at once, in slow
// pieces, or not at all until the server stops). Every answer closes its
// connection.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarnholt::testing {

// Serves HTTP over blocking Winsock sockets, with one accepting thread and one worker thread per
// connection. AcceptLoop lists each new socket in open_ and starts Serve, which parses a
// LoopbackRequest, calls the handler with a LoopbackConnection and closes the socket. The mutex
// mu_ guards stopping_, open_ and additions to workers_. The destructor sets stopping_, shuts the
// open sockets down and wakes stalled handlers, so that the threads can end and be joined.
// Handlers may run at the same time on several workers, so state they share needs its own lock.
struct LoopbackRequest {
    std::string method;
    std::string target;                                        // "/path?query"
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;

    // The values of header `name` (any case), in order.
    std::vector<std::string> Values(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto& [n, v] : headers)
            if (SameName(n, name)) out.push_back(v);
        return out;
    }

private:
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char above 127 could give.
    static bool SameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
};

class LoopbackServer;

class LoopbackConnection {
public:
    // Raw bytes to the client; false once it is gone.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            // The cap keeps the length within an int, and send may take fewer bytes than offered.
            // So 3 MiB needs at least three rounds.
            int n = ::send(socket_, data.data(),
                           static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // A status line and header block (Content-Length added when `body` is
    // given), then the body.
    bool Respond(int code, const std::vector<std::pair<std::string, std::string>>& headers,
                 std::string_view body) {
        return SendHead(code, headers, body.size()) && Send(body);
    }

    // Used alone, it lets a handler announce a length and then send the body in pieces, or stop
    // short of it.
    bool SendHead(int code, const std::vector<std::pair<std::string, std::string>>& headers,
                  size_t content_length) {
        std::string head = "HTTP/1.1 " + std::to_string(code) + " Status\r\n";
        for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
        head +=
            "Content-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
        return Send(head);
    }

    // Blocks until the server stops: a server that never answers.
    void Stall();

private:
    friend class LoopbackServer;
    LoopbackConnection(SOCKET socket, LoopbackServer& server) : socket_(socket), server_(server) {}
    SOCKET socket_;
    // Stays valid while a handler runs, because the server's destructor joins the workers before
    // its members go.
    LoopbackServer& server_;
};

class LoopbackServer {
public:
    using Handler = std::function<void(const LoopbackRequest&, LoopbackConnection&)>;

    // `host` is an IPv4 loopback address: a second one stands for another host.
    explicit LoopbackServer(Handler handler, std::string host = "127.0.0.1")
        : handler_(std::move(handler)), host_(std::move(host)) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
        // Port 0 lets the system pick a free port, which getsockname reads back below.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        int length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because the loop needs the listening socket as well as mu_ and the
        // vectors, which are declared after acceptor_.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackServer() {
        {
            std::lock_guard guard(mu_);
            // Set under the lock so that Stall cannot check the flag, miss the notification and
            // then sleep for good.
            stopping_ = true;
            // Makes a blocked recv or send on these sockets return, which lets their workers
            // finish.
            for (SOCKET s : open_) ::shutdown(s, SD_BOTH);
        }
        cv_.notify_all();
        ::closesocket(listener_);
        // Only the accepting thread adds to workers_, so once it is joined the vector can be
        // walked without the lock. Holding mu_ here would deadlock, as Serve needs it to finish.
        acceptor_.join();
        for (auto& t : workers_) t.join();
        ::WSACleanup();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& target) const {
        return "http://" + host_ + ":" + std::to_string(port_) + target;
    }

private:
    friend class LoopbackConnection;

    void AcceptLoop() {
        for (;;) {
            SOCKET s = ::accept(listener_, nullptr, nullptr);
            // Closing the listener in the destructor makes accept fail, which is how the loop
            // ends.
            if (s == INVALID_SOCKET) return;
            std::lock_guard guard(mu_);
            // A connection accepted while the server stops has missed the shutdown pass over
            // open_, so it is closed here and gets no worker.
            if (stopping_) {
                ::closesocket(s);
                return;
            }
            open_.push_back(s);
            workers_.emplace_back([this, s] { Serve(s); });
        }
    }

    void Serve(SOCKET s) {
        LoopbackRequest request;
        // If the client leaves before its request is complete, the handler is not called.
        if (ReadRequest(s, request)) {
            LoopbackConnection connection(s, *this);
            handler_(request, connection);
        }
        ::shutdown(s, SD_SEND);
        {
            std::lock_guard guard(mu_);
            // Removed before closesocket, because Windows may reuse the handle value and the
            // destructor could then shut down an unrelated socket.
            std::erase(open_, s);
        }
        ::closesocket(s);
    }

    static bool ReadRequest(SOCKET s, LoopbackRequest& request) {
        std::string data;
        size_t end = std::string::npos;
        char chunk[16 * 1024];
        // Searches all the data again each time, since the blank line can be split between two
        // reads.
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            int n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            data.append(chunk, static_cast<size_t>(n));
        }
        std::string_view head(data.data(), end);
        size_t line_end = head.find("\r\n");
        std::string_view first = head.substr(0, line_end);
        size_t space = first.find(' ');
        request.method = std::string(first.substr(0, space));
        // Takes what lies between the first and last space: in "GET /a HTTP/1.1" these are at 3
        // and 6, so two characters from 4 give "/a".
        request.target = std::string(first.substr(space + 1, first.rfind(' ') - space - 1));
        while (line_end != std::string_view::npos) {
            head.remove_prefix(line_end + 2);
            line_end = head.find("\r\n");
            std::string_view line = head.substr(0, line_end);
            size_t colon = line.find(':');
            // A line without a colon is skipped; line_end has already moved on, so the loop still
            // ends.
            if (colon == std::string_view::npos) continue;
            std::string value(line.substr(colon + 1));
            // A value of spaces only finds no other character, and erasing up to npos leaves it
            // empty.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(std::string(line.substr(0, colon)), value);
        }
        auto lengths = request.Values("Content-Length");
        const size_t length = lengths.empty() ? 0 : std::stoul(lengths[0]);
        // The last read may have brought in the start of the body, so what follows the four-byte
        // blank line is kept.
        request.body = data.substr(end + 4);
        while (request.body.size() < length) {
            int n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            request.body.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    Handler handler_;
    std::string host_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::vector<SOCKET> open_;
    std::vector<std::thread> workers_;
};

inline void LoopbackConnection::Stall() {
    std::unique_lock lock(server_.mu_);
    // The predicate covers spurious wakeups and a server already stopping. Waiting releases mu_,
    // so other connections carry on.
    server_.cv_.wait(lock, [this] { return server_.stopping_; });
}

}  // namespace tarnholt::testing
