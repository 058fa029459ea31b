#include "app/bridge.h"

namespace tarnholt::app {

BridgeTable MakeBridge(App& app) {
    BridgeTable table;
    table.Bind("AppGetSettings", [&app] { return app.AppGetSettings(); });
    table.Bind("AppSetSettings", [&app](model::AppSettings s) { app.AppSetSettings(s); });
    return table;
}

}  // namespace tarnholt::app
