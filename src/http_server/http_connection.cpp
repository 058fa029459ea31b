#include "http_server/http_connection.h"

#include "http_server/socket_io.h"

namespace tarnholt::http_server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadChunk = 64 * 1024;

HttpResponse StatusOnly(int status) {
    return HttpResponse::Text(status, std::string(ReasonPhrase(status)) + "\n");
}

class SocketStream final : public StreamWriter {
public:
    SocketStream(int fd, const HttpLimits& limits, const StopSignal& stop)
        : fd_(fd), limits_(limits), stop_(stop) {}
    bool Write(std::string_view data) override {
        if (stop_.Raised()) return false;
        return WriteAll(fd_, data, Clock::now() + limits_.write_timeout, stop_.Fd());
    }

private:
    int fd_;
    const HttpLimits& limits_;
    const StopSignal& stop_;
};

class Connection {
public:
    Connection(UniqueFd socket, HttpService& service, const HttpLimits& limits,
               const StopSignal& stop)
        : socket_(std::move(socket)), service_(service), limits_(limits), stop_(stop) {}

    void Serve() {
        while (ServeOne()) {
        }
    }

private:
    // One request and its answer; false when the connection is over.
    bool ServeOne() {
        if (received_.empty() &&
            ReadSome(Fd(), received_, kReadChunk, Clock::now() + limits_.idle_timeout,
                     stop_.Fd()) != ReadOutcome::kData)
            return false;
        const auto first_byte = Clock::now();

        HeadScanner scanner(limits_);
        HeadScanner::Step step;
        while ((step = scanner.Scan(received_)) == HeadScanner::Step::kMore)
            if (!ReadMore(first_byte + limits_.head_timeout)) return false;
        if (step == HeadScanner::Step::kRefused) return Refuse(StatusOnly(scanner.Refusal()));

        auto parsed =
            ParseRequestHead(std::string_view(received_).substr(0, scanner.HeadEnd()), limits_);
        if (!parsed) return Refuse(StatusOnly(parsed.error().As<HeadRefusal>()->status));
        HttpRequest request = std::move(*parsed);
        received_.erase(0, scanner.HeadEnd());
        if (auto refusal = service_.Admit(request)) return Refuse(std::move(*refusal));

        if (request.expects_continue && request.content_length > received_.size() &&
            !WriteAll(Fd(), "HTTP/1.1 100 Continue\r\n\r\n", Clock::now() + limits_.write_timeout))
            return false;
        while (received_.size() < request.content_length)
            if (!ReadMore(first_byte + limits_.body_timeout)) return false;
        request.body = received_.substr(0, request.content_length);
        received_.erase(0, request.content_length);

        HttpResponse response = Handle(request);
        const bool close =
            !request.keep_alive || response.status >= 400 || response.stream || stop_.Raised();
        std::string out = ResponseHead(response, close);
        if (!response.stream && request.method != "HEAD") out += response.body;
        if (!WriteAll(Fd(), out, Clock::now() + limits_.write_timeout)) return false;
        if (response.stream) {
            SocketStream stream(Fd(), limits_, stop_);
            response.stream(stream);
        }
        if (close) LingeringClose(std::move(socket_), stop_.Fd());
        return !close;
    }

    HttpResponse Handle(const HttpRequest& request) {
        try {
            return service_.Handle(request);
        } catch (const std::exception&) {
            // A fault in one handler ends its request, not the process.
            return StatusOnly(500);
        }
    }

    // Reads on towards `deadline`; a request cut short by it is answered 408.
    bool ReadMore(Clock::time_point deadline) {
        switch (ReadSome(Fd(), received_, kReadChunk, deadline, stop_.Fd())) {
            case ReadOutcome::kData: return true;
            case ReadOutcome::kTimedOut: Refuse(StatusOnly(408)); return false;
            case ReadOutcome::kClosed:
            case ReadOutcome::kStopped: return false;
        }
        return false;
    }

    bool Refuse(HttpResponse response) {
        response.stream = nullptr;
        std::string out = ResponseHead(response, /*close=*/true) + response.body;
        if (WriteAll(Fd(), out, Clock::now() + limits_.write_timeout))
            LingeringClose(std::move(socket_), stop_.Fd());
        return false;
    }

    int Fd() const { return socket_.Get(); }

    UniqueFd socket_;
    HttpService& service_;
    const HttpLimits& limits_;
    const StopSignal& stop_;
    std::string received_;  // read but not yet taken by a request
};

}  // namespace

void ServeConnection(UniqueFd socket, HttpService& service, const HttpLimits& limits,
                     const StopSignal& stop) {
    try {
        Connection(std::move(socket), service, limits, stop).Serve();
    } catch (const std::exception&) {
        // Out of memory for one request: that connection ends, the socket
        // closes with it.
    }
}

}  // namespace tarnholt::http_server
