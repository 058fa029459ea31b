// One network exchange: set up, performed on the shared client, read, released.
// Every exchange writes one log line ("%s %s code %d in %s" or
// "%s %s failed with %v in %s"); headers and bodies are never logged. A
// request is used by one task, once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "hreq/query.h"
#include "hreq/transport.h"
#include "json/json.h"

namespace tarnholt::hreq {

// The one transport every request goes through. It may be replaced at start
// (unverified certificates for the whole run); requests already under way
// keep the transport they started with.
class SharedTransport {
public:
    static std::shared_ptr<Transport> Get();
    static void Set(std::shared_ptr<Transport> transport);
};

class Request {
public:
    // A request bound to the caller's context (nullptr: Background): no
    // deadline of its own.
    explicit Request(ContextPtr ctx);
    // A request whose own context ends `timeout` after now; the deadline
    // covers reading the body too.
    static Request ReqTimeout(std::chrono::nanoseconds timeout);

    Request(Request&& other) noexcept;
    Request& operator=(Request&& other) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();  // releases

    Request& SetUrl(std::string url);
    // Empty means GET.
    Request& SetMethod(std::string method);
    // Stores the name in canonical form with exactly this one value.
    Request& SetHeader(std::string_view name, std::string value);
    Request& SetBodyString(std::string body);
    // Compact JSON body and "Content-Type: application/json"; an encoding
    // failure is kept as "json marshal: %w" and the request is never sent.
    template <class T>
    Request& SetBodyJson(const T& value) {
        auto encoded = json::Marshal(value);
        if (!encoded) return SetError(Wrapf(encoded.error(), "json marshal: {}"));
        SetBodyString(std::move(*encoded));
        return SetHeader("Content-Type", "application/json");
    }

    // Performs the exchange; returns when status and headers have arrived.
    // A status outside 200-299 is not an error here. A transport failure
    // reads `Get "URL": cause`.
    Status Do();
    // Do, read the whole body and decode it as JSON into `target` whatever
    // the status ("invalid json from %s %s with code %d: %w" when it does
    // not decode).
    template <class T>
    Status DoJson(T& target) {
        TARNHOLT_RETURN_IF_ERROR(Do());
        TARNHOLT_RETURN_IF_ERROR(ReadBody());
        if (auto decoded = json::Unmarshal(res_body_, target); !decoded)
            return Fail(InvalidJson(decoded.error()));
        return {};
    }
    // 0 when the request holds an error or has no response.
    int Code() const;
    // The response header, or nullptr in the same cases.
    const HeaderMap* Header() const;
    // The response body as a stream (an empty one in the same cases). Use
    // either Body or BodyBytes, not both.
    BodyStream& Body();
    // The whole body, read once and kept; "no response" before Do. A read
    // failure becomes the request's error.
    Result<std::string> BodyBytes();
    // BodyBytes as text, or "" when it fails.
    std::string BodyStringSafe();
    // Ends the request's own deadline context and closes the body. Idempotent.
    void Release();

    const std::string& Url() const { return url_; }
    const std::string& Method() const { return method_; }

private:
    Request& SetError(Error e);
    // Reads the whole body into res_body_ once.
    Status ReadBody();
    Error InvalidJson(const Error& cause) const;
    void MoveFrom(Request& other) noexcept;

    std::string url_;
    std::string method_;
    std::string body_;
    bool has_body_ = false;
    HeaderMap header_;
    CancelFunc ctx_cancel_;
    ContextPtr ctx_;
    bool res_body_read_ = false;
    std::string res_body_;
    std::optional<TransportResponse> res_;
    std::optional<Error> err_;
};

}  // namespace tarnholt::hreq
