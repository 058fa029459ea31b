// A stand-in error-report server on 127.0.0.1: accepts envelopes POSTed to
// "[prefix]/api/<project>/envelope/", answers 200 and keeps every request as
// received, with the envelope split into its parts. It judges nothing; tests
// do. Hold() turns it into a server that accepts requests but never answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tarnholt::testing {

struct EnvelopeItem {
    nlohmann::json header;  // the item's header line
    std::string payload;    // its bytes exactly as sent
};

// An envelope body taken apart: header line, then per item a header line and
// a payload of "length" bytes (or up to the next line break without one).
struct ParsedEnvelope {
    nlohmann::json header;  // null when even the first line is not JSON
    std::vector<EnvelopeItem> items;
    std::string error;  // "" when the whole body parsed
};

ParsedEnvelope ParseEnvelope(std::string_view body);

struct ReceivedReport {
    std::string path;
    std::string project_id;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    ParsedEnvelope envelope;

    // The first value of the header `name` (any case); "" when absent.
    std::string Header(std::string_view name) const;
};

class ReportSink {
public:
    // Listening on a free port of 127.0.0.1 once constructed.
    ReportSink();
    // Releases held requests and stops the server.
    ~ReportSink();
    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;

    int Port() const { return port_; }
    // "http://key[:secret]@127.0.0.1:port{path_prefix}/project"
    std::string Dsn(const std::string& public_key, const std::string& project_id,
                    const std::string& secret = "", const std::string& path_prefix = "") const;

    std::vector<ReceivedReport> Requests() const;
    // True once at least `count` requests have arrived; false after `timeout`.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // Requests arriving from now on are recorded but left unanswered until
    // Release() or destruction.
    void Hold();
    void Release();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedReport> requests_;
    bool held_ = false;
    bool closing_ = false;
};

}  // namespace tarnholt::testing
