// UTF-8 with Go's rules (unicode/utf8): an ill-formed byte decodes as U+FFFD
// of width one and the end of the text as U+FFFD of width zero; overlong
// forms, surrogates and values past U+10FFFF are ill-formed. The JSON coder,
// the template engine and the file rules all see characters this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnholt::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
    char32_t rune;
    std::size_t size;  // 0 only at the end of the input
};

// The character starting at s[i].
constexpr Decoded DecodeRune(std::string_view s, std::size_t i = 0) {
    if (i >= s.size()) return {kRuneError, 0};
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, 1};

    std::size_t size = 0;
    char32_t rune = 0;
    unsigned char low = 0x80;  // bounds of the second byte; later bytes use 80..BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        rune = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        rune = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        rune = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {kRuneError, 1};
    }
    for (std::size_t k = 1; k < size; ++k) {
        if (i + k >= s.size()) return {kRuneError, 1};
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {kRuneError, 1};
        rune = (rune << 6) | (b & 0x3F);
    }
    return {rune, size};
}

// The length of the well-formed multi-byte sequence at s[i], or 0 when none
// starts there (an ASCII byte included).
constexpr std::size_t MultiByteLength(std::string_view s, std::size_t i) {
    if (i >= s.size() || static_cast<unsigned char>(s[i]) < 0x80) return 0;
    const Decoded d = DecodeRune(s, i);
    return d.size == 1 ? 0 : d.size;
}

// The character ending at s[end].
Decoded DecodeLastRune(std::string_view s, std::size_t end);
// Appends the UTF-8 form; surrogates and values past U+10FFFF become U+FFFD.
void AppendRune(std::string& out, char32_t r);
std::size_t RuneCount(std::string_view s);

}  // namespace tarnholt::utf8
