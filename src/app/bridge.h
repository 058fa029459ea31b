// The bound methods the interface may call, all in one table.
#pragma once

#include "app/app.h"
#include "bridge/bridge_table.h"

namespace tarnholt::app {

bridge::BridgeTable MakeBridge(App& app);

}  // namespace tarnholt::app
