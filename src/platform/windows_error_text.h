// Windows error codes as Go's syscall.Errno words them: the system's English
// message without its line break, or "winapi error #N" when it has none.
#pragma once

#include <windows.h>

#include <fmt/format.h>

#include <iterator>
#include <string>

#include "platform/utf16_win.h"

namespace tarnholt::platform {

inline std::string SystemErrorText(DWORD code) {
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t buf[512];
    DWORD n = ::FormatMessageW(kFlags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               buf, static_cast<DWORD>(std::size(buf)), nullptr);
    if (n == 0)
        n = ::FormatMessageW(kFlags, nullptr, code, 0, buf, static_cast<DWORD>(std::size(buf)),
                             nullptr);
    if (n == 0) return fmt::format("winapi error #{}", code);
    while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r')) --n;
    return Utf8(std::wstring(buf, n));
}

}  // namespace tarnholt::platform
