// The built interface served from memory under app://localhost/, a secure
// origin, so the page needs no files on disk and no network.
#pragma once

#include <webkit2/webkit2.h>

namespace tarnholt::shell::gtk {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kIndexAddress = "app://localhost/index.html";

void RegisterAppScheme(WebKitWebContext* context);

}  // namespace tarnholt::shell::gtk
