// What every front gives the page before its own scripts run: the network's
// base addresses, from the same table the core uses. The entry hands the
// script to its front.
#pragma once

#include <string>

namespace tarnholt::app {

// "window.__TARNHOLT_NETWORK__ = {...};" with the keys of the network file.
std::string NetworkScript();

}  // namespace tarnholt::app
