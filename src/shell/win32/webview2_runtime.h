// Finding and loading Microsoft's installed WebView2 runtime (the Evergreen
// channel) without the SDK's loader: the runtime's folder comes from
// EdgeUpdate's client state for the stable channel, machine-wide first, then
// per user; its EmbeddedBrowserWebView.dll creates the environment.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/error.h"
#include "shell/win32/webview2.h"

namespace tarnholt::shell::win32 {

using RuntimeVersion = std::array<int, 4>;

// 109 is the last runtime for Windows 7, 8 and 8.1; anything older lacks the
// context-menu event the window relies on.
inline constexpr RuntimeVersion kMinimumRuntime = {109, 0, 1518, 78};
inline constexpr const char* kMinimumRuntimeText = "109.0.1518.78";

struct InstalledRuntime {
    std::wstring folder;  // ...\Application\<version>
    RuntimeVersion version{};
};

// "120.0.2210.91" → {120, 0, 2210, 91}; nullopt unless four numbers.
std::optional<RuntimeVersion> ParseRuntimeVersion(const std::wstring& text);

// The registered runtime, whatever its version; nullopt when none is.
std::optional<InstalledRuntime> FindRuntime();

bool IsRecentEnough(const InstalledRuntime& runtime);

// Loads the runtime's DLL (kept for the life of the process) and gives its
// environment-creation entry point.
Result<wv2::CreateEnvironmentInternal> LoadRuntime(const InstalledRuntime& runtime);

}  // namespace tarnholt::shell::win32
