/*
 * Expands the one base address of the demo network into the address of every service and writes
 * such a set as JSON; a new service needs a line in both functions.
 */
#include "addresses.h"

#include <nlohmann/json.hpp>

namespace tarnholt::devnet {

build::Network Addresses::Network() const {
    build::Network n;
    n.account_api_base = At(kAccountPrefix);
    n.session_server_base = At(kSessionPrefix);
    n.cdn_base = At(kCdnPrefix);
    n.launcher_site_base = At(kLauncherSitePrefix);
    n.skin_service_base = At(kSkinPrefix);
    n.image_proxy_base = At(kImageProxyPrefix);
    n.direct_image_host = At(kDirectImagePrefix);
    n.paste_service_base = At(kPastePrefix);
    n.support_chat_url = At(kSupportPath);
    n.website_base = At(kWebsitePrefix);
    // "http://KEY@HOST:PORT/reports/1": envelopes then go to /reports/api/1/envelope/.
    const std::string host_port = base.substr(base.find("://") + 3);
    n.error_report_dsn = std::string("http://") + kReportKey + "@" + host_port + kReportPrefix +
                         "/" + kReportProject;
    return n;
}

std::string NetworkFileJson(const build::Network& n) {
    // Keys in the order the launcher's table lists them.
    nlohmann::ordered_json doc{
        {"account_api", n.account_api_base},
        {"session_server", n.session_server_base},
        {"cdn", n.cdn_base},
        {"launcher_site", n.launcher_site_base},
        {"skin_service", n.skin_service_base},
        {"image_proxy", n.image_proxy_base},
        {"direct_image_host", n.direct_image_host},
        {"paste_service", n.paste_service_base},
        {"support_chat", n.support_chat_url},
        {"website", n.website_base},
        {"error_report_dsn", n.error_report_dsn},
    };
    return doc.dump(2) + "\n";
}

}  // namespace tarnholt::devnet
