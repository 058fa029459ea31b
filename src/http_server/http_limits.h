// What the loopback server grants one client: sizes it reads, how long it
// waits, how many connections it serves at once.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnholt::http_server {

struct HttpLimits {
    size_t maxRequestLine = 8 * 1024;   // longer: 414
    size_t maxHeaderBytes = 64 * 1024;  // after the request line; more: 431
    size_t maxHeaderLines = 100;        // more: 431
    size_t maxBody = 16 * 1024 * 1024;  // a larger Content-Length: 413, the body unread

    // A connection with no request under way is closed after this.
    std::chrono::milliseconds idleTimeout{5'000};
    // From a request's first byte: its head by headTimeout, its body by
    // bodyTimeout, or 408.
    std::chrono::milliseconds headTimeout{10'000};
    std::chrono::milliseconds bodyTimeout{60'000};
    // One response, or one piece of an event stream, must be taken by the
    // client within this; otherwise the connection is dropped.
    std::chrono::milliseconds writeTimeout{10'000};

    // Beyond this many open connections no more are accepted; the rest wait
    // in the listen backlog.
    size_t maxConnections = 512;
};

}  // namespace tarnholt::http_server
