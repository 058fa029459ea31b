/*
 * Decodes the character before a position, appends code points and counts characters, leaning on
 * DecodeRune so that ill-formed bytes are judged alike.
 */
#include "base/utf8.h"

namespace tarnholt::utf8 {

Decoded DecodeLastRune(std::string_view s, std::size_t end) {
    if (end == 0) return {kRuneError, 0};
    std::size_t start = end - 1;
    // A rune is at most four bytes; step back over continuation bytes.
    std::size_t lim = end >= 4 ? end - 4 : 0;
    while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    Decoded d = DecodeRune(s.substr(0, end), start);
    // The sequence must end exactly at `end`: for C3 A9 80 the scan stops at C3, which decodes
    // with size 2, not 3, so the last byte alone is an error of width one.
    if (start + d.size != end) return {kRuneError, 1};
    return d;
}

void AppendRune(std::string& out, char32_t r) {
    if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

std::size_t RuneCount(std::string_view s) {
    std::size_t n = 0;
    // Before the end of the text the decoded size is at least one, so the loop finishes.
    for (std::size_t i = 0; i < s.size(); i += DecodeRune(s, i).size) ++n;
    return n;
}

}  // namespace tarnholt::utf8
