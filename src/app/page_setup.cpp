#include "app/page_setup.h"

#include "app/network.h"

namespace tarnholt::app {

std::string NetworkScript() {
    NetworkOverrides table;
    static_cast<build::Network&>(table) = Net();
    auto encoded = json::Marshal(table);
    // Our encoder escapes <, > and &, so the text is safe inside a <script>.
    return "window.__TARNHOLT_NETWORK__ = " + (encoded ? *encoded : std::string("{}")) + ";";
}

std::string TestHooksScript() {
    return "window.__TARNHOLT_TEST_HOOKS__ = true;";
}

}  // namespace tarnholt::app
