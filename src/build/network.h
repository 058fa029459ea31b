// The network's base addresses, fixed when the executable is built.
#pragma once

#include <string>

namespace tarnholt::build {

struct Network {
    std::string AccountApiBase;
    std::string SessionServerBase;
    std::string CdnBase;
    std::string LauncherSiteBase;
    std::string SkinServiceBase;
    std::string ImageProxyBase;
    std::string DirectImageHost;
    std::string PasteServiceBase;
    std::string SupportChatUrl;
    std::string WebsiteBase;
    std::string ErrorReportDsn;
    // Where the Windows window fetches Microsoft's WebView2 bootstrapper.
    std::string WebViewRuntimeInstaller;
};

const Network& CompiledNetwork();

}  // namespace tarnholt::build
