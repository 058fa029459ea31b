#include <windows.h>
#include <shellapi.h>

#include "platform/open_folder.h"

namespace tarnholt::platform {
namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

Status OpenFolder(const std::string& path) {
    std::wstring folder = wide(path);
    auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are error codes.
    if (result <= 32) return Fail(Errorf("open folder {}: shell error {}", path, static_cast<long long>(result)));
    return {};
}

}  // namespace tarnholt::platform
