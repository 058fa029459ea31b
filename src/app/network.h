// The base addresses the run uses: the compiled ones, and in a development
// build the overrides of the JSON file named by $TARNHOLT_NETWORK (keys absent
// keep the compiled value). Core and interface read this one table.
#pragma once

#include <string_view>

#include "base/error.h"
#include "build/network.h"
#include "json/json.h"

namespace tarnholt::app {

struct NetworkOverrides : build::Network {
    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("account_api", &Network::account_api_base),
            json::Field("session_server", &Network::session_server_base),
            json::Field("cdn", &Network::cdn_base),
            json::Field("launcher_site", &Network::launcher_site_base),
            json::Field("skin_service", &Network::skin_service_base),
            json::Field("image_proxy", &Network::image_proxy_base),
            json::Field("direct_image_host", &Network::direct_image_host),
            json::Field("paste_service", &Network::paste_service_base),
            json::Field("support_chat", &Network::support_chat_url),
            json::Field("website", &Network::website_base),
            json::Field("error_report_dsn", &Network::error_report_dsn),
            json::Field("webview_runtime_installer", &Network::web_view_runtime_installer));
    }
};

// `base` with the members of the JSON text laid over it.
Result<build::Network> ApplyNetworkOverrides(const build::Network& base,
                                             std::string_view json_text);

// The addresses in force, loaded once; a file that cannot be read or decoded
// is logged and ignored.
build::Network Net();

// Tests point the run at their own servers on loopback.
void SetNetworkForTesting(const build::Network& network);

}  // namespace tarnholt::app
