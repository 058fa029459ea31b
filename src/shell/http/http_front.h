// The loopback front: the application core and its interface served over
// HTTP on 127.0.0.1 to any browser, for development and end-to-end tests.
// Every request must carry the session token (header X-Bridge-Token, or
// ?token= for the page and the event stream) and name the front's own
// address in Host. The server underneath bounds every client (HttpLimits).
//
// Stop (from any thread, a handler's included) closes the listener and the
// event streams and makes Run return at once; bridge calls still running
// are not waited for there. The destructor waits for them, so the owner
// cancels its long work (downloads) after Run returns and before destroying
// the front.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "bridge/bridge_table.h"
#include "http_server/http_connection.h"
#include "http_server/http_limits.h"
#include "shell/http/event_hub.h"

namespace tarnholt::http_server {
class LoopbackServer;
}

namespace tarnholt::shell {

class HttpFront : private http_server::HttpService {
public:
    // `page_setup_script` runs in the page before its own scripts.
    HttpFront(const bridge::BridgeTable& bridge, std::string token,
              std::string page_setup_script = "", http_server::HttpLimits limits = {});
    ~HttpFront() override;

    // Binds "127.0.0.1:PORT" (port 0 picks a free one) and gives the port.
    // Only loopback addresses are accepted.
    Result<int> Listen(const std::string& address);
    // Serves until Quit or Stop.
    void Run();
    void Stop();

    const std::string& Token() const { return token_; }

    // Events go to every open event stream.
    void Emit(const std::string& event, const nlohmann::json& data);
    void Quit();
    // A browser tab cannot be raised from here; logged only.
    void ToForeground();

private:
    std::optional<http_server::HttpResponse> Admit(const http_server::HttpRequest& head) override;
    http_server::HttpResponse Handle(const http_server::HttpRequest& request) override;
    http_server::HttpResponse Call(const http_server::HttpRequest& request);
    http_server::HttpResponse Events();
    http_server::HttpResponse ServeAsset(const http_server::HttpRequest& request);

    const bridge::BridgeTable& bridge_;
    std::string token_;
    std::string page_setup_script_;
    int port_ = 0;
    EventHub events_;
    std::unique_ptr<http_server::LoopbackServer> server_;
};

// A fresh random token of 32 hexadecimal digits.
std::string NewBridgeToken();

}  // namespace tarnholt::shell
