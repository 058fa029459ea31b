/*
 * Sets the hidden attribute through the wide-character call and reports a refusal with the path
 * and the system's error text.
 */
#include "platform/hidden_file.h"

#include <windows.h>

#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {

Status HideFile(const std::string& path) {
    if (!::SetFileAttributesW(Utf16(path).c_str(), FILE_ATTRIBUTE_HIDDEN))
        return Fail(Errorf("SetFileAttributes {}: {}", path, SystemErrorText(::GetLastError())));
    return {};
}

}  // namespace tarnholt::platform
