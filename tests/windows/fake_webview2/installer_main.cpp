// fake-webview2-installer.exe: stands in for the WebView2 bootstrapper the
// launcher downloads and runs. It writes its arguments, one a line in UTF-8, to
// TARNHOLT_FAKE_INSTALLER_RECORD (default: installer-args.txt beside itself),
// then installs the fake runtime: the DLL from TARNHOLT_FAKE_WEBVIEW_DLL
// (default: EmbeddedBrowserWebView.dll beside itself) under the version in
// TARNHOLT_FAKE_WEBVIEW_VERSION (default kFakeRuntimeVersion).
//   --uninstall                  removes the fake instead
//   TARNHOLT_FAKE_INSTALLER_EXIT=N  installs nothing and exits with N, as a failed bootstrapper
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "install.h"

namespace {

std::optional<std::wstring> Env(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return std::nullopt;
    return std::wstring(buf, n);
}

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::filesystem::path Beside(const wchar_t* name) {
    wchar_t self[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    auto record_path = Env(L"TARNHOLT_FAKE_INSTALLER_RECORD");
    std::ofstream record(
        record_path ? std::filesystem::path(*record_path) : Beside(L"installer-args.txt"),
        std::ios::binary | std::ios::trunc);
    bool uninstall = false;
    for (int i = 1; i < argc; ++i) {
        record << Utf8(argv[i]) << '\n';
        uninstall = uninstall || std::wstring_view(argv[i]) == L"--uninstall";
    }
    record.close();

    if (auto code = Env(L"TARNHOLT_FAKE_INSTALLER_EXIT")) return _wtoi(code->c_str());

    std::wstring failure;
    if (uninstall) {
        failure = fake_webview2::UninstallFakeRuntime();
    } else {
        auto dll = Env(L"TARNHOLT_FAKE_WEBVIEW_DLL");
        auto version = Env(L"TARNHOLT_FAKE_WEBVIEW_VERSION");
        failure = fake_webview2::InstallFakeRuntime(
            dll ? std::filesystem::path(*dll) : Beside(fake_webview2::kRuntimeDllName),
            version ? *version : std::wstring(fake_webview2::kFakeRuntimeVersion));
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "fake-webview2-installer: %s\n", Utf8(failure).c_str());
        return 1;
    }
    return 0;
}
