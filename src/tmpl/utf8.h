// UTF-8 and Unicode classification as Go's unicode/utf8, unicode and strconv
// packages define them: an invalid byte decodes as U+FFFD of width one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnholt::tmpl::utf8 {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
    char32_t rune;
    std::size_t size;  // 0 only at the end of the input
};

// The rune starting at s[i].
Decoded DecodeRune(std::string_view s, std::size_t i = 0);
// The rune ending at s[end].
Decoded DecodeLastRune(std::string_view s, std::size_t end);
// Appends the UTF-8 form; surrogates and values past U+10FFFF become U+FFFD.
void AppendRune(std::string& out, char32_t r);
std::size_t RuneCount(std::string_view s);
bool ValidString(std::string_view s);

bool IsLetter(char32_t r);
bool IsDigit(char32_t r);
bool IsPrint(char32_t r);  // Go's unicode.IsPrint (= strconv.IsPrint)

}  // namespace tarnholt::tmpl::utf8
