#include "addresses.h"

#include <nlohmann/json.hpp>

namespace tarnholt::devnet {

build::Network Addresses::Network() const {
    build::Network n;
    n.AccountApiBase = at(kAccountPrefix);
    n.SessionServerBase = at(kSessionPrefix);
    n.CdnBase = at(kCdnPrefix);
    n.LauncherSiteBase = at(kLauncherSitePrefix);
    n.SkinServiceBase = at(kSkinPrefix);
    n.ImageProxyBase = at(kImageProxyPrefix);
    n.DirectImageHost = at(kDirectImagePrefix);
    n.PasteServiceBase = at(kPastePrefix);
    n.SupportChatUrl = at(kSupportPath);
    n.WebsiteBase = at(kWebsitePrefix);
    // "http://KEY@HOST:PORT/reports/1": envelopes then go to /reports/api/1/envelope/.
    const std::string hostPort = base.substr(base.find("://") + 3);
    n.ErrorReportDsn =
        std::string("http://") + kReportKey + "@" + hostPort + kReportPrefix + "/" + kReportProject;
    return n;
}

std::string NetworkFileJson(const build::Network& n) {
    // Keys in the order the launcher's table lists them.
    nlohmann::ordered_json doc{
        {"account_api", n.AccountApiBase},
        {"session_server", n.SessionServerBase},
        {"cdn", n.CdnBase},
        {"launcher_site", n.LauncherSiteBase},
        {"skin_service", n.SkinServiceBase},
        {"image_proxy", n.ImageProxyBase},
        {"direct_image_host", n.DirectImageHost},
        {"paste_service", n.PasteServiceBase},
        {"support_chat", n.SupportChatUrl},
        {"website", n.WebsiteBase},
        {"error_report_dsn", n.ErrorReportDsn},
    };
    return doc.dump(2) + "\n";
}

}  // namespace tarnholt::devnet
