// The loopback front: the application core and its interface served over
// HTTP on 127.0.0.1 to any browser, for development and end-to-end tests.
// Every request must carry the session token (header X-Bridge-Token, or
// ?token= for the page and the event stream).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "bridge/bridge_table.h"
#include "base/error.h"
#include "shell/http/event_hub.h"

namespace httplib {
class Server;
}

namespace tarnholt::shell {

class HttpFront {
public:
    // `pageSetupScript` runs in the page before its own scripts.
    HttpFront(const bridge::BridgeTable& bridge, std::string token, std::string pageSetupScript = "");
    ~HttpFront();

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
    void routes();

    const bridge::BridgeTable& bridge_;
    std::string token_;
    std::string pageSetupScript_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    EventHub events_;
};

// A fresh random token of 32 hexadecimal digits.
std::string NewBridgeToken();

}  // namespace tarnholt::shell
