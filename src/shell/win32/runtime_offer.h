// Before the window opens: when the WebView2 runtime is missing or too old,
// offer the player to download Microsoft's bootstrapper and install it.
#pragma once

#include <string>

#include "base/error.h"
#include "shell/win32/webview2_runtime.h"

namespace tarnholt::shell::win32 {

struct RuntimeOfferSettings {
    std::string installer_url;  // Microsoft's Evergreen bootstrapper
    // Run only an installer signed by Microsoft (off for development builds,
    // whose tests serve their own).
    bool require_microsoft_signature = true;
};

// A recent enough runtime, installed now if the player agrees; fails when
// there is none and the player declined or the installation failed twice.
Result<InstalledRuntime> EnsureRuntime(const RuntimeOfferSettings& settings);

}  // namespace tarnholt::shell::win32
