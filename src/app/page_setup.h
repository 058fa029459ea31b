// What every front gives the page before its own scripts run: the network's
// base addresses, from the same table the core uses. The entry hands the
// script to its front.
#pragma once

#include <string>

namespace tarnholt::app {

// "window.__TARNHOLT_NETWORK__ = {...};" with the keys of the network file.
std::string NetworkScript();

// Puts the page's runtime within reach of a driving test; only for a shell
// started for automated tests.
std::string TestHooksScript();

}  // namespace tarnholt::app
