/*
 * Turns a registry entry into a callable entry point, in steps that keep no state between calls.
 * FindRuntime reads a folder from each registry root, takes the version from the folder's last
 * component and weighs it with IsRecentEnough. It may hand back a runtime that is too old, and
 * LoadRuntime does not look at the version, so a caller has to ask IsRecentEnough in between.
 */
#include "shell/win32/webview2_runtime.h"

#include <fmt/format.h>

#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::shell::win32 {
namespace {

constexpr const wchar_t* kStableClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::wstring> ReadFolder(HKEY root, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, kStableClientState, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buffer[MAX_PATH * 2] = {};
    // One character is held back from the size, so the zeroed buffer ends in a terminator even if
    // the stored value has none. A value too long for the rest makes the query fail and counts as
    // not found.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS read = ::RegQueryValueExW(key, L"EBWebView", nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // Trailing separators have to go: with one left, LastComponent would return an empty string
    // and the version would not parse.
    std::wstring folder(buffer);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (folder.empty()) return std::nullopt;
    return folder;
}

std::wstring LastComponent(const std::wstring& folder) {
    const auto slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

std::optional<RuntimeVersion> ParseRuntimeVersion(const std::wstring& text) {
    RuntimeVersion version{};
    size_t at = 0;
    for (size_t i = 0; i < version.size(); ++i) {
        size_t end = at;
        long value = 0;
        // Nine digits at most keep the value within a 32-bit long. A tenth digit is left unread
        // and then fails the check for a dot or the end of the text.
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9' && end - at < 9)
            value = value * 10 + (text[end++] - L'0');
        if (end == at) return std::nullopt;
        version[i] = static_cast<int>(value);
        if (i + 1 < version.size()) {
            if (end >= text.size() || text[end] != L'.') return std::nullopt;
            ++end;
        } else if (end != text.size()) {
            return std::nullopt;
        }
        at = end;
    }
    return version;
}

std::optional<InstalledRuntime> FindRuntime() {
    // EdgeUpdate is a 32-bit program: its keys live in the 32-bit view.
    std::optional<InstalledRuntime> best;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        auto folder = ReadFolder(root, KEY_WOW64_32KEY);
        if (!folder) continue;
        auto version = ParseRuntimeVersion(LastComponent(*folder));
        if (!version) continue;
        InstalledRuntime found{*folder, *version};
        if (IsRecentEnough(found)) return found;
        // An old runtime is kept only as a fallback: with 100.x machine-wide and 120.x per user,
        // the result is 120.x.
        if (!best) best = found;
    }
    return best;
}

bool IsRecentEnough(const InstalledRuntime& runtime) {
    return runtime.version >= kMinimumRuntime;
}

Result<wv2::CreateEnvironmentInternal> LoadRuntime(const InstalledRuntime& runtime) {
    const std::wstring dll = runtime.folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    // The runtime's own folder first, for the DLLs it loads beside itself.
    HMODULE module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return Fail(fmt::format("load {}: {}", platform::Utf8(dll),
                                platform::SystemErrorText(::GetLastError())));
    auto entry = reinterpret_cast<wv2::CreateEnvironmentInternal>(reinterpret_cast<void*>(
        ::GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!entry)
        return Fail(
            fmt::format("{} has no environment entry point; the WebView2 runtime is damaged",
                        platform::Utf8(dll)));
    return entry;
}

}  // namespace tarnholt::shell::win32
