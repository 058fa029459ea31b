#include <windows.h>
#include <shellapi.h>

#include "platform/open_folder.h"
#include "platform/utf16_win.h"

namespace tarnholt::platform {

Status OpenFolder(const std::string& path) {
    std::wstring folder = Utf16(path);
    auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are error codes.
    if (result <= 32) return Fail(Errorf("open folder {}: shell error {}", path, static_cast<long long>(result)));
    return {};
}

}  // namespace tarnholt::platform
