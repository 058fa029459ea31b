// What the application core asks of whichever front shows the interface. The
// fronts know nothing of the core: the entry adapts its front to this.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tarnholt::app {

class ShellContext {
public:
    virtual ~ShellContext() = default;

    // Sends a named event to the page; `values` is the JSON array of its
    // data values, which the page's callbacks receive as arguments.
    virtual void Emit(const std::string& event, const nlohmann::json& values) = 0;
    // Ends the shell as if the window had been closed.
    virtual void Quit() = 0;
    // Restores, shows and focuses the window.
    virtual void ToForeground() = 0;
};

}  // namespace tarnholt::app
