// The bound methods the interface may call, all in one table.
#pragma once

#include "app/app.h"
#include "app/bridge_table.h"

namespace tarnholt::app {

BridgeTable MakeBridge(App& app);

}  // namespace tarnholt::app
