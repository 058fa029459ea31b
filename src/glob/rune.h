// UTF-8 decoding with Go's rules (utf8.DecodeRuneInString), so that "?", a
// class and a literal compare the same characters the Go side does: an
// ill-formed byte is one U+FFFD of width 1, and the end of the text is U+FFFD
// of width 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnholt::glob {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Rune {
    char32_t value;
    std::size_t width;
};

// The character starting at s[i]. Overlong forms, surrogates and values past
// U+10FFFF are ill-formed, as in Go.
constexpr Rune DecodeRune(std::string_view s, std::size_t i) {
    if (i >= s.size()) return {kRuneError, 0};
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, 1};

    std::size_t width = 0;
    char32_t value = 0;
    unsigned char low = 0x80;  // bounds of the second byte; later bytes use 80..BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        width = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        width = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        width = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {kRuneError, 1};
    }
    for (std::size_t k = 1; k < width; ++k) {
        if (i + k >= s.size()) return {kRuneError, 1};
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {kRuneError, 1};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, width};
}

}  // namespace tarnholt::glob
