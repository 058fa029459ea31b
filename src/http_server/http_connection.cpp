#include "http_server/http_connection.h"

#include "http_server/socket_io.h"

namespace tarnholt::http_server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadChunk = 64 * 1024;

HttpResponse statusOnly(int status) {
    return HttpResponse::Text(status, std::string(ReasonPhrase(status)) + "\n");
}

class SocketStream final : public StreamWriter {
public:
    SocketStream(int fd, const HttpLimits& limits, const StopSignal& stop)
        : fd_(fd), limits_(limits), stop_(stop) {}
    bool Write(std::string_view data) override {
        if (stop_.Raised()) return false;
        return WriteAll(fd_, data, Clock::now() + limits_.writeTimeout, stop_.Fd());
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
        while (serveOne()) {
        }
    }

private:
    // One request and its answer; false when the connection is over.
    bool serveOne() {
        if (received_.empty() &&
            ReadSome(fd(), received_, kReadChunk, Clock::now() + limits_.idleTimeout, stop_.Fd()) !=
                ReadOutcome::Data)
            return false;
        const auto firstByte = Clock::now();

        HeadScanner scanner(limits_);
        HeadScanner::Step step;
        while ((step = scanner.Scan(received_)) == HeadScanner::Step::More)
            if (!readMore(firstByte + limits_.headTimeout)) return false;
        if (step == HeadScanner::Step::Refused) return refuse(statusOnly(scanner.Refusal()));

        auto parsed =
            ParseRequestHead(std::string_view(received_).substr(0, scanner.HeadEnd()), limits_);
        if (!parsed) return refuse(statusOnly(parsed.error()));
        HttpRequest request = std::move(*parsed);
        received_.erase(0, scanner.HeadEnd());
        if (auto refusal = service_.Admit(request)) return refuse(std::move(*refusal));

        if (request.expectsContinue && request.contentLength > received_.size() &&
            !WriteAll(fd(), "HTTP/1.1 100 Continue\r\n\r\n", Clock::now() + limits_.writeTimeout))
            return false;
        while (received_.size() < request.contentLength)
            if (!readMore(firstByte + limits_.bodyTimeout)) return false;
        request.body = received_.substr(0, request.contentLength);
        received_.erase(0, request.contentLength);

        HttpResponse response = handle(request);
        const bool close =
            !request.keepAlive || response.status >= 400 || response.stream || stop_.Raised();
        std::string out = ResponseHead(response, close);
        if (!response.stream && request.method != "HEAD") out += response.body;
        if (!WriteAll(fd(), out, Clock::now() + limits_.writeTimeout)) return false;
        if (response.stream) {
            SocketStream stream(fd(), limits_, stop_);
            response.stream(stream);
        }
        if (close) LingeringClose(std::move(socket_), stop_.Fd());
        return !close;
    }

    HttpResponse handle(const HttpRequest& request) {
        try {
            return service_.Handle(request);
        } catch (const std::exception&) {
            // A fault in one handler ends its request, not the process.
            return statusOnly(500);
        }
    }

    // Reads on towards `deadline`; a request cut short by it is answered 408.
    bool readMore(Clock::time_point deadline) {
        switch (ReadSome(fd(), received_, kReadChunk, deadline, stop_.Fd())) {
            case ReadOutcome::Data: return true;
            case ReadOutcome::TimedOut: refuse(statusOnly(408)); return false;
            case ReadOutcome::Closed:
            case ReadOutcome::Stopped: return false;
        }
        return false;
    }

    bool refuse(HttpResponse response) {
        response.stream = nullptr;
        std::string out = ResponseHead(response, /*close=*/true) + response.body;
        if (WriteAll(fd(), out, Clock::now() + limits_.writeTimeout))
            LingeringClose(std::move(socket_), stop_.Fd());
        return false;
    }

    int fd() const { return socket_.Get(); }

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
