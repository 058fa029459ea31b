// What a native window does with one message from the page: shell
// operations at once, bridge calls each on a thread of its own, and every
// reply handed back as a page message. The window marshals replies to its
// own thread.
#pragma once

#include <functional>
#include <string>

#include "bridge/bridge_table.h"

namespace tarnholt::shell {

struct ShellOperations {
    std::function<void()> minimise;
    std::function<void()> quit;
    std::function<void(const std::string& url)> open;
    std::function<void()> drag;
};

// `reply` may run on any thread.
void DispatchPageMessage(const std::string& text, const bridge::BridgeTable& bridge,
                         const ShellOperations& shell,
                         const std::function<void(std::string message)>& reply);

}  // namespace tarnholt::shell
