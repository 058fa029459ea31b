// System error texts as Go words them: the C library's message with a
// lower-case first letter, unless the first word is an acronym ("no such file
// or directory", but "CRC error").
#pragma once

#include <cctype>
#include <string>
#include <system_error>

namespace tarnholt::platform {

inline std::string LowerFirst(std::string text) {
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

inline std::string ErrnoText(int err) {
    return LowerFirst(std::generic_category().message(err));
}

inline std::string ErrorCodeText(const std::error_code& ec) {
    return LowerFirst(ec.message());
}

}  // namespace tarnholt::platform
