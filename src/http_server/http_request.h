// An HTTP/1.x request as the loopback server reads it: the head found and
// checked against the limits as its bytes arrive, then parsed; the body is
// read by the connection. Only what a browser sends to an origin server is
// accepted: origin-form targets, Content-Length bodies, no transfer codings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "http_server/http_limits.h"

namespace tarnholt::http_server {

struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // as sent, after '?'
    int minor_version = 1;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    size_t content_length = 0;
    bool keep_alive = true;
    bool expects_continue = false;  // "Expect: 100-continue"
    std::string body;

    // The first header of that name (names compare case-insensitively).
    const std::string* Header(std::string_view name) const;
    // The first query parameter of that name, decoded.
    std::optional<std::string> QueryValue(std::string_view name) const;
};

// Finds where a request's head ends while it arrives, and refuses it as soon
// as it outgrows a limit rather than when it is complete.
class HeadScanner {
public:
    explicit HeadScanner(const HttpLimits& limits) : limits_(limits) {}

    enum class Step { kMore, kDone, kRefused };
    // `received` is everything received so far for this request (it only
    // grows between calls); only the new part is looked at.
    Step Scan(std::string_view received);

    size_t HeadEnd() const { return end_; }   // after Done: one past the blank line
    int Refusal() const { return refusal_; }  // after Refused: 414 or 431

private:
    Step Refuse(int status);

    const HttpLimits& limits_;
    size_t scanned_ = 0;
    size_t line_start_ = 0;
    size_t headers_start_ = 0;
    bool request_line_done_ = false;
    size_t header_lines_ = 0;
    size_t end_ = 0;
    int refusal_ = 0;
};

// The status a refused head is answered with: 400 malformed, 413 body too
// large, 417 an expectation other than 100-continue, 501 a transfer coding,
// 505 another HTTP version.
struct HeadRefusal final : ErrorDetail {
    explicit HeadRefusal(int code) : status(code) {}
    int status;
};

// Parses a complete head as HeadScanner delimits it; a failure says why and
// carries a HeadRefusal.
Result<HttpRequest> ParseRequestHead(std::string_view head, const HttpLimits& limits);

// %XX sequences decoded (and '+' as a space when asked); nullopt for a
// broken sequence.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space);

}  // namespace tarnholt::http_server
