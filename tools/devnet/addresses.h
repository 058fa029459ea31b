// Where each service of the demo network lives on the one port: a path prefix
// per service, so the launcher's log tells them apart at a glance.
#pragma once

#include <string>

#include "build/network.h"

namespace tarnholt::devnet {

inline constexpr const char* kAccountPrefix = "/account";
inline constexpr const char* kSessionPrefix = "/session";
inline constexpr const char* kCataloguePrefix = "/catalogue";
inline constexpr const char* kCdnPrefix = "/cdn";
inline constexpr const char* kLauncherSitePrefix = "/site";
inline constexpr const char* kSkinPrefix = "/skins";
inline constexpr const char* kImageProxyPrefix = "/imgproxy";
inline constexpr const char* kDirectImagePrefix = "/media";
// Images that only reach the interface through the image proxy.
inline constexpr const char* kGalleryPrefix = "/gallery";
inline constexpr const char* kPastePrefix = "/paste";
inline constexpr const char* kSupportPath = "/support";
inline constexpr const char* kWebsitePrefix = "/www";
inline constexpr const char* kReportPrefix = "/reports";
inline constexpr const char* kReportProject = "1";
inline constexpr const char* kReportKey = "devnet";

struct Addresses {
    std::string base;  // "http://127.0.0.1:PORT"

    std::string At(const char* prefix) const { return base + prefix; }

    // Every base address of the network pointing here; the report address
    // in the form the report client accepts.
    build::Network Network() const;
};

// The override file the launcher reads from $TARNHOLT_NETWORK.
std::string NetworkFileJson(const build::Network& network);

}  // namespace tarnholt::devnet
