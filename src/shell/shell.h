// What the application core asks of whichever front shows the interface.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tarnholt::shell {

class Shell {
public:
    virtual ~Shell() = default;

    // Sends a named event to the page; `values` is the JSON array of its
    // data values, which the page's callbacks receive as arguments.
    virtual void Emit(const std::string& event, const nlohmann::json& values) = 0;
    // Ends the shell as if the window had been closed.
    virtual void Quit() = 0;
    // Restores, shows and focuses the window.
    virtual void ToForeground() = 0;
};

}  // namespace tarnholt::shell
