#include "shell/http/http_front.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "logger/logger.h"
#include "shell/assets.h"
#include "shell/page_message.h"

namespace tarnholt::shell {
namespace {

constexpr auto kEventKeepAlive = std::chrono::seconds(15);
constexpr size_t kWorkerThreads = 32;  // event streams and slow calls each hold one

bool sameToken(const std::string& given, const std::string& expected) {
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

void sendJson(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

std::string errorBody(const std::string& text) {
    return nlohmann::json{{"ok", false}, {"error", text}}.dump();
}

// The network table goes in before the page's own scripts, as the window
// shells inject it.
std::string indexWithSetup(std::string_view page, const std::string& setup) {
    std::string html(page);
    if (setup.empty()) return html;
    const std::string script = "<script>" + setup + "</script>";
    auto head = html.find("<head>");
    html.insert(head == std::string::npos ? 0 : head + 6, script);
    return html;
}

bool isIndex(const std::string& path) { return path == "/" || path == "/index.html"; }

bool isOwnAddress(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name + suffix) return true;
    return false;
}

}  // namespace

std::string NewBridgeToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("random source failed");
    std::string token;
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

HttpFront::HttpFront(const bridge::BridgeTable& bridge, std::string token, std::string pageSetupScript)
    : bridge_(bridge),
      token_(std::move(token)),
      pageSetupScript_(std::move(pageSetupScript)),
      server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    routes();
}

HttpFront::~HttpFront() { Stop(); }

Result<int> HttpFront::Listen(const std::string& address) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos) return Fail(fmt::format("listen address {} has no port", address));
    std::string host = address.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost")
        return Fail(fmt::format("listen address {} is not on loopback (use 127.0.0.1)", address));
    int port = 0;
    try {
        port = std::stoi(address.substr(colon + 1));
    } catch (const std::exception&) {
        return Fail(fmt::format("listen address {} has no valid port", address));
    }
    if (port < 0 || port > 65535) return Fail(fmt::format("listen address {} has no valid port", address));
    if (port == 0) port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) return Fail(fmt::format("cannot listen on {}", address));
    port_ = port;
    return port;
}

void HttpFront::Run() { server_->listen_after_bind(); }

void HttpFront::Stop() {
    events_.Close();
    server_->stop();
}

void HttpFront::Emit(const std::string& event, const nlohmann::json& values) {
    events_.Publish(EventMessage(event, values));
}

void HttpFront::Quit() { Stop(); }

// A browser tab cannot be raised from here; the hand-over is only logged.
void HttpFront::ToForeground() { TLOG("to foreground requested"); }

void HttpFront::routes() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // A page of another site that resolves its own name to 127.0.0.1
        // still names that site: only our own address is answered.
        if (!isOwnAddress(req.get_header_value("Host"), port_)) {
            res.status = 403;
            res.set_content("forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        // In the address only where a header cannot be sent: the page and
        // the event stream, both GETs.
        std::string given = req.has_header("X-Bridge-Token") ? req.get_header_value("X-Bridge-Token")
                            : req.method == "GET"             ? req.get_param_value("token")
                                                              : "";
        if (sameToken(given, token_)) return httplib::Server::HandlerResponse::Unhandled;
        // The page's own files hold nothing private; the page fetches them
        // without its token. The index document and the bridge need it.
        if (req.method == "GET" && !isIndex(req.path) && FindAsset(req.path))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("forbidden\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });

    server_->Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res) {
        if (NestedDeeperThan(req.body, kMaxCallNesting))
            return sendJson(res, 400, errorBody(fmt::format("a call may nest at most {} levels", kMaxCallNesting)));
        auto body = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
        if (!body.is_object() || !body.contains("method") || !body["method"].is_string())
            return sendJson(res, 400, errorBody("a call needs a JSON object with a method name"));
        nlohmann::json args = body.value("args", nlohmann::json::array());
        auto reply = bridge_.Call(body["method"].get<std::string>(), args);
        switch (reply.kind) {
            case bridge::BridgeReply::Kind::Ok:
                return sendJson(res, 200, "{\"ok\":true,\"result\":" + reply.result + "}");
            case bridge::BridgeReply::Kind::Rejected:
                return sendJson(res, 200, errorBody(reply.error));
            case bridge::BridgeReply::Kind::BadRequest:
                return sendJson(res, 400, errorBody(reply.error));
        }
    });

    server_->Get("/bridge/events", [this](const httplib::Request&, httplib::Response& res) {
        int id = events_.Subscribe();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, id](size_t, httplib::DataSink& sink) {
                if (events_.Closed() || !sink.is_writable()) return false;
                auto message = events_.Next(id, kEventKeepAlive);
                std::string chunk = message ? "data: " + *message + "\n\n" : ": keep-alive\n\n";
                if (events_.Closed()) return false;
                return sink.write(chunk.data(), chunk.size());
            },
            [this, id](bool) { events_.Unsubscribe(id); });
    });

    server_->Post("/shell/minimise", [](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, "{\"ok\":true}");
    });
    server_->Post("/shell/quit", [this](const httplib::Request&, httplib::Response& res) {
        // Stopping only closes the listening socket; this answer still goes out
        // before the workers are joined.
        Quit();
        sendJson(res, 200, "{\"ok\":true}");
    });
    server_->Post("/shell/open", [](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("url") || !body["url"].is_string())
            return sendJson(res, 400, errorBody("open needs a JSON object with a url"));
        TLOG("open external: {}", body["url"].get<std::string>());
        sendJson(res, 200, "{\"ok\":true}");
    });

    // Last: every other address is a file of the built interface.
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = FindAsset(req.path);
        if (!asset) {
            res.status = 404;
            return res.set_content("not found\n", "text/plain");
        }
        res.set_header("Cache-Control", "no-store");
        if (isIndex(req.path))
            return res.set_content(indexWithSetup(asset->bytes, pageSetupScript_), std::string(asset->mime));
        res.set_content(std::string(asset->bytes), std::string(asset->mime));
    });
}

}  // namespace tarnholt::shell
