#include "platform/hidden_file.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace tarnholt::platform {

Status HideFile(const std::string& path) {
    if (!::SetFileAttributesW(Utf16(path).c_str(), FILE_ATTRIBUTE_HIDDEN))
        return Fail(Errorf("SetFileAttributes {}: error {}", path, ::GetLastError()));
    return {};
}

}  // namespace tarnholt::platform
