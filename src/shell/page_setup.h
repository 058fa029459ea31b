// What every front gives the page before its own scripts run: the network's
// base addresses, from the same table the core uses.
#pragma once

#include <string>

namespace tarnholt::shell {

// "window.__TARNHOLT_NETWORK__ = {...};" with the keys of the network file.
std::string NetworkScript();

}  // namespace tarnholt::shell
