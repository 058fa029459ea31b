// Installs the fake WebView2 runtime where a loader looks for the real one: the
// DLL under %LOCALAPPDATA%\FakeEdgeWebView\Application\<version>\EBWebView\x64\,
// and the stable channel's EBWebView value under HKEY_CURRENT_USER pointing at
// the <version> folder (a loader reads the version from that folder's name).
// Header only, so a test can install or remove the fake without the installer.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fake_webview2 {

inline constexpr wchar_t kFakeRuntimeVersion[] = L"120.0.2210.91";
inline constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t kRuntimeValue[] = L"EBWebView";
inline constexpr wchar_t kRuntimeDllName[] = L"EmbeddedBrowserWebView.dll";

// %LOCALAPPDATA%\FakeEdgeWebView: everything the fake installs on disk.
inline std::filesystem::path FakeRuntimeHome() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH * 2);
    if ((n == 0 || n >= MAX_PATH * 2) &&
        FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buf)))
        return {};
    return std::filesystem::path(buf) / L"FakeEdgeWebView";
}

// The folder the registry value names for `version`.
inline std::filesystem::path FakeRuntimeFolder(std::wstring_view version = kFakeRuntimeVersion) {
    return FakeRuntimeHome() / L"Application" / version;
}

// Copies `dll` into place and sets the value. Empty on success, else what failed.
inline std::wstring InstallFakeRuntime(const std::filesystem::path& dll,
                                       std::wstring_view version = kFakeRuntimeVersion) {
    if (FakeRuntimeHome().empty()) return L"no local application data folder";
    std::filesystem::path folder = FakeRuntimeFolder(version);
    std::filesystem::path target = folder / L"EBWebView" / L"x64" / kRuntimeDllName;
    std::error_code failed;
    std::filesystem::create_directories(target.parent_path(), failed);
    if (failed) return L"cannot create " + target.parent_path().wstring();
    if (!CopyFileW(dll.c_str(), target.c_str(), FALSE)) return L"cannot copy " + dll.wstring();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kClientStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return L"cannot open the client state key";
    std::wstring value = folder.wstring();
    LSTATUS set =
        RegSetValueExW(key, kRuntimeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? L"" : L"cannot set the EBWebView value";
}

// Removes the value, so a loader finds no runtime, and the installed files as
// far as nothing holds them. Empty on success, else what failed.
inline std::wstring UninstallFakeRuntime() {
    HKEY key = nullptr;
    LSTATUS open = RegOpenKeyExW(HKEY_CURRENT_USER, kClientStateKey, 0, KEY_SET_VALUE, &key);
    if (open == ERROR_SUCCESS) {
        LSTATUS removed = RegDeleteValueW(key, kRuntimeValue);
        RegCloseKey(key);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            return L"cannot remove the EBWebView value";
    } else if (open != ERROR_FILE_NOT_FOUND) {
        return L"cannot open the client state key";
    }
    std::error_code ignored;  // a process that loaded the DLL keeps its file
    if (auto home = FakeRuntimeHome(); !home.empty()) std::filesystem::remove_all(home, ignored);
    return L"";
}

}  // namespace fake_webview2
