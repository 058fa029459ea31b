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
    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("account_api", &Network::AccountApiBase),
            json::field("session_server", &Network::SessionServerBase),
            json::field("cdn", &Network::CdnBase),
            json::field("launcher_site", &Network::LauncherSiteBase),
            json::field("skin_service", &Network::SkinServiceBase),
            json::field("image_proxy", &Network::ImageProxyBase),
            json::field("direct_image_host", &Network::DirectImageHost),
            json::field("paste_service", &Network::PasteServiceBase),
            json::field("support_chat", &Network::SupportChatUrl),
            json::field("website", &Network::WebsiteBase),
            json::field("error_report_dsn", &Network::ErrorReportDsn),
            json::field("webview_runtime_installer", &Network::WebViewRuntimeInstaller));
    }
};

// `base` with the members of the JSON text laid over it.
Result<build::Network> ApplyNetworkOverrides(const build::Network& base, std::string_view jsonText);

// The addresses in force, loaded once; a file that cannot be read or decoded
// is logged and ignored.
build::Network Net();

// Tests point the run at their own servers on loopback.
void SetNetworkForTesting(const build::Network& network);

}  // namespace tarnholt::app
