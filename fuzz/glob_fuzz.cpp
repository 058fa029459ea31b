// Pattern and path come from one input, split at its first NUL (no NUL: the
// path is empty). Each check below holds for every input; a violation traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "glob/pattern.h"

namespace {

using tarnholt::glob::Match;
using tarnholt::glob::SplitPattern;
using tarnholt::glob::ValidatePattern;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool HasSpecial(std::string_view p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (p[i] == '*' || p[i] == '?' || p[i] == '[' || p[i] == '{') {
            return true;
        }
    }
    return false;
}

std::string Unescape(std::string_view p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\' && i + 1 < p.size()) ++i;
        out += p[i];
    }
    return out;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view path =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const bool valid = ValidatePattern(pattern);
    const bool matched = Match(pattern, path);
    Check(valid || !matched);

    // "**" takes any path; "*" exactly those within one element.
    Check(Match("**", path));
    Check(Match("*", path) == (path.find('/') == std::string_view::npos));

    if (valid && !HasSpecial(pattern)) {
        // Literal text matches itself, once unescaped too where removing a
        // backslash cannot join bytes into another character. Plain ASCII
        // text matches nothing else (other bytes never decode to ASCII).
        const bool plain = pattern.find('\\') == std::string_view::npos;
        if (plain) Check(Match(pattern, pattern));
        if (IsAscii(pattern)) Check(Match(pattern, Unescape(pattern)));
        if (plain && IsAscii(pattern)) Check(matched == (pattern == path));
    }

    // A group with a single alternative is the alternative itself. Kept small
    // so that neither side runs into the step budget.
    if (valid && pattern.size() <= 64 && path.size() <= 64 &&
        pattern.find(',') == std::string_view::npos) {
        Check(Match("{" + std::string(pattern) + "}", path) == matched);
    }

    const auto [base, rest] = SplitPattern(pattern);
    Check(!HasSpecial(base));
    Check((base == "." && rest == pattern) || pattern == base + "/" + rest ||
          (base == "/" && pattern == "/" + rest));
    return 0;
}
