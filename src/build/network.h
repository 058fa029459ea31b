// The network's base addresses, fixed when the executable is built.
#pragma once

#include <string>

namespace tarnholt::build {

struct Network {
    std::string account_api_base;
    std::string session_server_base;
    std::string cdn_base;
    std::string launcher_site_base;
    std::string skin_service_base;
    std::string image_proxy_base;
    std::string direct_image_host;
    std::string paste_service_base;
    std::string support_chat_url;
    std::string website_base;
    std::string error_report_dsn;
    // Where the Windows window fetches Microsoft's WebView2 bootstrapper.
    std::string web_view_runtime_installer;
};

const Network& CompiledNetwork();

}  // namespace tarnholt::build
