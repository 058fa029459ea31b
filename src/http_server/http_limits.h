// What the loopback server grants one client: sizes it reads, how long it
// waits, how many connections it serves at once.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnholt::http_server {

struct HttpLimits {
    size_t max_request_line = 8 * 1024;   // longer: 414
    size_t max_header_bytes = 64 * 1024;  // after the request line; more: 431
    size_t max_header_lines = 100;        // more: 431
    size_t max_body = 16 * 1024 * 1024;   // a larger Content-Length: 413, the body unread

    // A connection with no request under way is closed after this.
    std::chrono::milliseconds idle_timeout{5'000};
    // From a request's first byte: its head by head_timeout, its body by
    // body_timeout, or 408.
    std::chrono::milliseconds head_timeout{10'000};
    std::chrono::milliseconds body_timeout{60'000};
    // One response, or one piece of an event stream, must be taken by the
    // client within this; otherwise the connection is dropped.
    std::chrono::milliseconds write_timeout{10'000};

    // Beyond this many open connections no more are accepted; the rest wait
    // in the listen backlog.
    size_t max_connections = 512;
};

}  // namespace tarnholt::http_server
