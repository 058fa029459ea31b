// The seam between the request layer and the operating system's HTTP client:
// libcurl on Linux, WinHTTP on Windows. A transport performs one exchange and
// returns as soon as the status and headers are in; the body is pulled as it
// is read, so a large download streams with bounded memory.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tarnholt::hreq {

// Header names in canonical form ("Content-Type"), each with its values in order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

// "content-type" -> "Content-Type": every dash-separated word capitalised, the
// rest lower-cased (Go's textproto.CanonicalMIMEHeaderKey). A name holding a
// blank or another character not allowed in a token is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// A response body, read by one task. Read fills up to `size` bytes and gives
// how many; 0 means the end. Errors are the transport's texts, or the
// context's ("context deadline exceeded", "context canceled") once it ended.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    virtual Result<size_t> Read(char* buffer, size_t size) = 0;
    // Ends the transfer; later reads give 0. Safe to call more than once.
    virtual void Close() = 0;
};

struct TransportRequest {
    ContextPtr ctx;  // governs the exchange and every later body read
    std::string method;
    std::string url;
    HeaderMap header;
    std::string body;  // sent as is; empty = no body
    bool has_body = false;
};

struct TransportResponse {
    int code = 0;
    HeaderMap header;
    std::unique_ptr<BodyStream> body;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Follows redirects (at most 10). A failure's text is the cause only
    // ("dial tcp 127.0.0.1:1: connect: connection refused", "context deadline
    // exceeded"); the request layer puts `Post "URL": ` in front.
    virtual Result<TransportResponse> RoundTrip(const TransportRequest& request) = 0;
};

struct TransportOptions {
    bool insecure_skip_verify = false;  // accept any server certificate
};

// The system's transport with the given options.
std::shared_ptr<Transport> NewTransport(const TransportOptions& options = {});

// How much of a response body the system's transport has held in memory at
// once: the most any transfer of this process held so far, and the bound it
// keeps to. Lets tests check that a large download streams.
struct BodyBufferUse {
    size_t peak = 0;
    size_t limit = 0;
};
BodyBufferUse BodyBufferUseForTest();

}  // namespace tarnholt::hreq
