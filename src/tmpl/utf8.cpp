/*
 * Converts between UTF-8 bytes and code points, one rune at a time. DecodeRune holds the validity
 * rules, and the backward, counting and checking functions go through it, so they agree on what an
 * invalid byte is. A bad sequence uses up one byte, which keeps forward loops moving to the end of
 * the input.
 */
#include "tmpl/utf8.h"

namespace tarnholt::tmpl::utf8 {

Decoded DecodeRune(std::string_view s, std::size_t i) {
    if (i >= s.size()) return {kRuneError, 0};
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    // Gives -1 past the end, which fails the range checks below, so a sequence cut short is an
    // error and not an overread.
    auto at = [&](std::size_t k) -> int {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
    };
    auto cont = [](int b) { return b >= 0x80 && b <= 0xBF; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (cont(at(1))) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F)), 2};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        int b1 = at(1);
        // E0 needs a second byte from A0, since E0 80 80 would be an overlong form; ED stops at
        // 9F, since ED A0 80 would be the surrogate U+D800.
        int lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        if (b1 >= lo && b1 <= hi && cont(at(2)))
            return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (at(2) & 0x3F)),
                    3};
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        int b1 = at(1);
        // F0 below 90 would be overlong; F4 8F BF BF is U+10FFFF, the last code point.
        int lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 >= lo && b1 <= hi && cont(at(2)) && cont(at(3)))
            return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                          ((at(2) & 0x3F) << 6) | (at(3) & 0x3F)),
                    4};
    }
    return {kRuneError, 1};
}

Decoded DecodeLastRune(std::string_view s, std::size_t end) {
    if (end == 0) return {kRuneError, 0};
    std::size_t start = end - 1;
    // A rune is at most four bytes; step back over continuation bytes.
    std::size_t lim = end >= 4 ? end - 4 : 0;
    while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // Cutting the view at `end` stops the decoder from using later bytes. For "a\x80" with end 2
    // it decodes 'a' at 0 with size 1, which does not reach 2, so the last byte alone is the
    // error.
    Decoded d = DecodeRune(s.substr(0, end), start);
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
    for (std::size_t i = 0; i < s.size(); i += DecodeRune(s, i).size) ++n;
    return n;
}

bool ValidString(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = DecodeRune(s, i);
        // The size tells an error from a real U+FFFD, which is the valid three bytes EF BF BD.
        if (d.rune == kRuneError && d.size == 1) return false;
        i += d.size;
    }
    return true;
}

}  // namespace tarnholt::tmpl::utf8
