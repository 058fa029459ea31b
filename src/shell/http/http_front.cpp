/*
 * Serves the page, the bridge calls and an event stream through one loopback server that calls
 * back into this object. Admit returns a response to refuse a request or nullopt to let it pass;
 * Handle routes by method and path to Call, Events or ServeAsset. Emit puts messages into events_,
 * and the lambda made by Events takes them out for its client. Listen has to come before Run, as
 * it sets port_, which Admit compares with the Host header.
 */
#include "shell/http/http_front.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "http_server/loopback_server.h"
#include "logger/logger.h"
#include "shell/assets.h"
#include "shell/page_message.h"

namespace tarnholt::shell {
namespace {

// Longest silence on an event stream: when no message comes for this long, a comment line is
// written, which also shows whether the client is still there.
constexpr auto kEventKeepAlive = std::chrono::seconds(15);

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides; its running time does not depend on where they differ.
bool SameToken(const std::string& given, const std::string& expected) {
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string ErrorBody(const std::string& text) {
    return nlohmann::json{{"ok", false}, {"error", text}}.dump();
}

// The network table goes in before the page's own scripts, as the window
// shells inject it.
std::string IndexWithSetup(std::string_view page, const std::string& setup) {
    std::string html(page);
    if (setup.empty()) return html;
    const std::string script = "<script>" + setup + "</script>";
    auto head = html.find("<head>");
    // The tag is 6 characters long: found at offset 21, the script goes in at 27, just behind it.
    // A page without the tag gets the script at its very start.
    html.insert(head == std::string::npos ? 0 : head + 6, script);
    return html;
}

bool IsIndex(const std::string& path) {
    return path == "/" || path == "/index.html";
}

// The port is part of the match: with port 8080, "localhost:8080" passes, while "localhost" alone
// or another port does not.
bool IsOwnAddress(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name + suffix) return true;
    return false;
}

http_server::HttpResponse Forbidden() {
    return http_server::HttpResponse::Text(403, "forbidden\n");
}

http_server::HttpResponse NotFound() {
    return http_server::HttpResponse::Text(404, "not found\n");
}

// Ends the stream's subscription however the stream ends, also when its head
// never went out.
struct Subscription {
    // Held by reference, so the hub has to outlive every stream; ~HttpFront sees to that by
    // resetting server_ before events_ is destroyed.
    EventHub& hub;
    int id;
    ~Subscription() { hub.Unsubscribe(id); }
};

}  // namespace

std::string NewBridgeToken() {
    unsigned char bytes[16];
    // Throws instead of going on with bytes that were never filled in, which would make the token
    // predictable.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("random source failed");
    std::string token;
    // Two digits per byte, zero-padded: 10 becomes "0a", so 16 bytes always give 32 digits.
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

HttpFront::HttpFront(const bridge::BridgeTable& bridge, std::string token,
                     std::string page_setup_script, http_server::HttpLimits limits)
    : bridge_(bridge),
      token_(std::move(token)),
      page_setup_script_(std::move(page_setup_script)),
      server_(std::make_unique<http_server::LoopbackServer>(
          static_cast<http_server::HttpService&>(*this), limits)) {}

HttpFront::~HttpFront() {
    Stop();
    // Joins the connections while everything their handlers use is still here.
    server_.reset();
}

Result<int> HttpFront::Listen(const std::string& address) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return Fail(fmt::format("listen address {} has no port", address));
    std::string host = address.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost")
        return Fail(fmt::format("listen address {} is not on loopback (use 127.0.0.1)", address));
    int port = 0;
    // stoi throws both for text that does not start with a number and for one too large for int;
    // both become an ordinary error result here.
    try {
        port = std::stoi(address.substr(colon + 1));
    } catch (const std::exception&) {
        return Fail(fmt::format("listen address {} has no valid port", address));
    }
    if (port < 0 || port > 65535)
        return Fail(fmt::format("listen address {} has no valid port", address));
    auto bound = server_->Listen(port);
    if (!bound)
        return Fail(fmt::format("cannot listen on {}: {}", address, bound.error().Message()));
    // The port really bound, not the one asked for: with port 0 they differ, and Admit would
    // refuse every Host if 0 were kept.
    port_ = *bound;
    return port_;
}

void HttpFront::Run() {
    server_->Run();
}

void HttpFront::Stop() {
    // Wakes the stream handlers waiting in Next, which would otherwise sit out their keep-alive
    // wait. The hub never reopens, so no events can be streamed after a Stop.
    events_.Close();
    server_->Stop();
}

void HttpFront::Emit(const std::string& event, const nlohmann::json& values) {
    events_.Publish(EventMessage(event, values));
}

void HttpFront::Quit() {
    Stop();
}

// A browser tab cannot be raised from here; the hand-over is only logged.
void HttpFront::ToForeground() {
    TLOG("to foreground requested");
}

std::optional<http_server::HttpResponse> HttpFront::Admit(const http_server::HttpRequest& head) {
    // A page of another site that resolves its own name to 127.0.0.1 still
    // names that site: only our own address is answered.
    const std::string* host = head.Header("Host");
    if (!host || !IsOwnAddress(*host, port_)) return Forbidden();
    // In the address only where a header cannot be sent: the page and the
    // event stream, both GETs.
    std::string given;
    // A header that is present decides alone: if it is wrong, the token in the address is not
    // tried. With neither, the empty string is compared and the request falls through to the asset
    // check.
    if (const std::string* header = head.Header("X-Bridge-Token"))
        given = *header;
    else if (head.method == "GET")
        given = head.QueryValue("token").value_or("");
    if (SameToken(given, token_)) return std::nullopt;
    // The page's own files hold nothing private; the page fetches them
    // without its token. The index document and the bridge need it.
    if ((head.method == "GET" || head.method == "HEAD") && !IsIndex(head.path) &&
        FindAsset(head.path))
        return std::nullopt;
    return Forbidden();
}

http_server::HttpResponse HttpFront::Handle(const http_server::HttpRequest& request) {
    // The routes sit in a lambda so that each of their returns still passes through the
    // Cache-Control line below.
    http_server::HttpResponse response = [&] {
        if (request.method == "POST") {
            if (request.path == "/bridge/call") return Call(request);
            if (request.path == "/shell/minimise")
                return http_server::HttpResponse::Json(200, R"({"ok":true})");
            if (request.path == "/shell/quit") {
                // Stopping does not wait for this handler: the answer still goes out.
                Quit();
                return http_server::HttpResponse::Json(200, R"({"ok":true})");
            }
            if (request.path == "/shell/open") {
                // With exceptions off, malformed text gives a discarded value, which is not an
                // object and so ends in the 400 answer.
                auto body = nlohmann::json::parse(request.body, nullptr, false);
                if (!body.is_object() || !body.contains("url") || !body["url"].is_string())
                    return http_server::HttpResponse::Json(
                        400, ErrorBody("open needs a JSON object with a url"));
                TLOG("open external: {}", body["url"].get<std::string>());
                return http_server::HttpResponse::Json(200, R"({"ok":true})");
            }
            return NotFound();
        }
        if (request.method == "GET" && request.path == "/bridge/events") return Events();
        // Every other address is a file of the built interface.
        if (request.method == "GET" || request.method == "HEAD") return ServeAsset(request);
        return NotFound();
    }();
    // Keeps browsers from storing answers, among them the index document with the setup script put
    // into it.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

http_server::HttpResponse HttpFront::Call(const http_server::HttpRequest& request) {
    if (NestedDeeperThan(request.body, kMaxCallNesting))
        return http_server::HttpResponse::Json(
            400, ErrorBody(fmt::format("a call may nest at most {} levels", kMaxCallNesting)));
    auto body = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object() || !body.contains("method") || !body["method"].is_string())
        return http_server::HttpResponse::Json(
            400, ErrorBody("a call needs a JSON object with a method name"));
    // A call without "args" is passed on with an empty array.
    nlohmann::json args = body.value("args", nlohmann::json::array());
    auto reply = bridge_.Call(body["method"].get<std::string>(), args);
    switch (reply.kind) {
        case bridge::BridgeReply::Kind::kOk:
            // The result is JSON text already and is spliced in unparsed: a result of [1] gives
            // {"ok":true,"result":[1]}.
            return http_server::HttpResponse::Json(200,
                                                   "{\"ok\":true,\"result\":" + reply.result + "}");
        case bridge::BridgeReply::Kind::kRejected:
            // A rejected call is still a 200: the caller has to look at "ok", not at the status.
            // 400 is kept for requests that are themselves malformed.
            return http_server::HttpResponse::Json(200, ErrorBody(reply.error));
        case bridge::BridgeReply::Kind::kBadRequest:
            return http_server::HttpResponse::Json(400, ErrorBody(reply.error));
    }
    return http_server::HttpResponse::Json(500, ErrorBody("unknown reply"));
}

http_server::HttpResponse HttpFront::Events() {
    // Subscribed before the head goes out: whoever sees the stream open gets
    // every event from then on.
    auto subscription = std::make_shared<Subscription>(events_, events_.Subscribe());
    http_server::HttpResponse response;
    response.content_type = "text/event-stream";
    response.stream = [this, subscription](http_server::StreamWriter& out) {
        while (!events_.Closed()) {
            auto message = events_.Next(subscription->id, kEventKeepAlive);
            // Next gives nullopt both on time-out and on close; checking again here keeps a close
            // from being written out as a keep-alive.
            if (events_.Closed()) break;
            if (!out.Write(message ? "data: " + *message + "\n\n" : ": keep-alive\n\n")) break;
        }
    };
    return response;
}

http_server::HttpResponse HttpFront::ServeAsset(const http_server::HttpRequest& request) {
    const Asset* found = FindAsset(request.path);
    if (!found) return NotFound();
    std::string body = IsIndex(request.path) ? IndexWithSetup(found->bytes, page_setup_script_)
                                             : std::string(found->bytes);
    return {200, std::string(found->mime), std::move(body), {}, nullptr};
}

}  // namespace tarnholt::shell
