// UTF-8 text to and from the UTF-16 that Windows' W functions take.
#pragma once

#include <windows.h>

#include <string>

namespace tarnholt::platform {

// Converts in two passes, one to count and one to fill. The explicit length keeps embedded zeros
// and adds no terminator to the result. Empty text returns early because the system call rejects a
// length of 0. Malformed bytes become U+FFFD instead of failing.
inline std::wstring Utf16(const std::string& text) {
    if (text.empty()) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The same two passes in reverse; n counts bytes, so a single euro sign gives 3.
inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

}  // namespace tarnholt::platform
