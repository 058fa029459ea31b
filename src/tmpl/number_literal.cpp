/*
 * Reads the text of a numeric or character constant and reports which of int, uint and float can
 * hold its value. ParseNumberLiteral tries the integer readers first and the float reader only if
 * both fail, then derives further readings from the one that succeeded. The readers return nullopt
 * for bad syntax and range errors alike, so the error message is chosen afterwards. Underscores
 * are checked in a separate pass, run only when one was seen.
 */
#include "tmpl/number_literal.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "tmpl/quote.h"

namespace tarnholt::tmpl {
namespace {

char Lower(char c) {
    return static_cast<char>(c | 0x20);
}

// Underscores only between digits, or between a base prefix and a digit.
bool UnderscoreOk(std::string_view s) {
    // saw is the class of the previous character: '^' at the start, '0' for a digit or base
    // prefix, '_' for an underscore, '!' for anything else. An underscore needs '0' before it and
    // a digit after it, so "0x_1" passes while "_1", "1__2" and "1_.5" fail.
    char saw = '^';
    std::size_t i = 0;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' &&
        (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
        i = 2;
        saw = '0';
        hex = Lower(s[1]) == 'x';
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
            saw = '0';
            continue;
        }
        if (c == '_') {
            if (saw != '0') return false;
            saw = '_';
            continue;
        }
        if (saw == '_') return false;
        saw = '!';
    }
    return saw != '_';
}

// strconv.ParseUint(s, 0, 64); nullopt on syntax or range error.
std::optional<std::uint64_t> ParseUint(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string_view s0 = s;
    unsigned base = 10;
    if (s[0] == '0') {
        if (s.size() >= 3 && Lower(s[1]) == 'b') {
            base = 2;
            s.remove_prefix(2);
        } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
            base = 8;
            s.remove_prefix(2);
        } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
            base = 16;
            s.remove_prefix(2);
        } else {
            // A lone "0" leaves nothing to read and yields 0; "017" yields 15. The length tests
            // send a bare "0x" here too, where the x is refused as a digit.
            base = 8;
            s.remove_prefix(1);
        }
    }
    bool underscores = false;
    std::uint64_t n = 0;
    bool overflow = false;
    for (char c : s) {
        unsigned d;
        if (c == '_') {
            underscores = true;
            continue;
        } else if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
            d = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        if (d >= base) return std::nullopt;
        // n * base + d fits exactly when n is at most this quotient; dividing keeps the test
        // itself from wrapping. After an overflow n is meaningless and is discarded below.
        if (n > (UINT64_MAX - d) / base) overflow = true;
        n = n * base + d;
    }
    // Checks the whole text s0, because with its leading 0 removed "0_7" would look like "_7" and
    // fail.
    if (underscores && !UnderscoreOk(s0)) return std::nullopt;
    if (overflow) return std::nullopt;
    return n;
}

// strconv.ParseInt(s, 0, 64).
std::optional<std::int64_t> ParseInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    auto u = ParseUint(s);
    if (!u) return std::nullopt;
    constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
    if (!neg && *u >= kCutoff) return std::nullopt;
    // The negative side reaches one further, so "-9223372036854775808" is accepted. Negating as
    // unsigned avoids signed overflow for that value.
    if (neg && *u > kCutoff) return std::nullopt;
    return neg ? static_cast<std::int64_t>(0 - *u) : static_cast<std::int64_t>(*u);
}

// strconv.ParseFloat(s, 64) for the forms the lexer lets through.
std::optional<double> ParseFloat(std::string_view s) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    bool hex = false;
    if (i + 2 < s.size() && s[i] == '0' && Lower(s[i + 1]) == 'x') {
        hex = true;
        i += 2;
    }
    std::size_t mant_start = i;
    bool underscores = false, sawdot = false, sawdigits = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '_') {
            underscores = true;
        } else if (c == '.') {
            if (sawdot) break;
            sawdot = true;
        } else if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
            sawdigits = true;
        } else {
            break;
        }
    }
    if (!sawdigits) return std::nullopt;
    char exp_char = hex ? 'p' : 'e';
    if (i < s.size() && Lower(s[i]) == exp_char) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
        for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_'); ++i)
            if (s[i] == '_') underscores = true;
    } else if (hex) {
        // A hexadecimal float must have a p exponent: "0x1.8" is refused, "0x1.8p1" is 3.
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    if (underscores && !UnderscoreOk(s)) return std::nullopt;

    // std::from_chars takes no underscores, plus sign or "0x" prefix, so the copy starts after
    // sign and prefix, and neg is applied at the end.
    std::string digits;
    for (char c : s.substr(mant_start))
        if (c != '_') digits += c;
    double v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                     hex ? std::chars_format::hex : std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is Go's range error.
        std::size_t e = digits.find_first_of(hex ? "pP" : "eE");
        bool neg_exp = e != std::string::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        if (!neg_exp) return std::nullopt;
        v = 0;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

}  // namespace

std::expected<NumberLiteral, std::string> ParseNumberLiteral(std::string_view text) {
    if (!text.empty() && text.back() == 'i')
        return std::unexpected(fmt::format("complex constants are not supported: {}", text));
    NumberLiteral n;
    // ParseUint takes no sign, so "+5" is int and float but not uint; "9223372036854775808" is
    // uint and float but not int.
    auto u = ParseUint(text);
    if (u) {
        n.is_uint = true;
        n.u = *u;
    }
    if (auto i = ParseInt(text)) {
        n.is_int = true;
        n.i = *i;
        if (*i == 0) {
            n.is_uint = true;  // "-0"
            n.u = 0;
        }
    }
    if (n.is_int) {
        n.is_float = true;
        n.f = static_cast<double>(n.i);
    } else if (n.is_uint) {
        n.is_float = true;
        n.f = static_cast<double>(n.u);
    } else if (auto f = ParseFloat(text)) {
        // A float that reads like an integer is one too large for int64.
        if (text.find_first_of(".eEpP") == std::string_view::npos)
            return std::unexpected(fmt::format("integer overflow: {}", QuoteString(text)));
        n.is_float = true;
        n.f = *f;
        if (std::isfinite(*f) && std::trunc(*f) == *f) {
            // A double holds these bounds exactly. The upper one is excluded because 2^63 does not
            // fit in int64, and casting an out-of-range double is undefined. So "1e3" is also an
            // int and uint of 1000, "1e19" a uint but no int, and "1.5" stays a float.
            if (*f >= -9223372036854775808.0 && *f < 9223372036854775808.0) {
                n.is_int = true;
                n.i = static_cast<std::int64_t>(*f);
            }
            if (*f >= 0 && *f < 18446744073709551616.0) {
                n.is_uint = true;
                n.u = static_cast<std::uint64_t>(*f);
            }
        }
    }
    if (!n.is_int && !n.is_uint && !n.is_float)
        return std::unexpected(fmt::format("illegal number syntax: {}", QuoteString(text)));
    return n;
}

// text must be non-empty and include its quotes, as the lexer's kCharConstant does. All three
// readings hold the character's code, so 'a' gives 97.
std::expected<NumberLiteral, std::string> ParseCharLiteral(std::string_view text) {
    auto ch = UnquoteChar(text.substr(1), text[0]);
    if (!ch) return std::unexpected(std::string("invalid syntax"));
    // After one character only the closing quote may remain; 'ab' leaves b' and is malformed.
    if (ch->tail != "'")
        return std::unexpected(fmt::format("malformed character constant: {}", text));
    NumberLiteral n;
    n.is_int = n.is_uint = n.is_float = true;
    n.i = static_cast<std::int64_t>(ch->value);
    n.u = ch->value;
    n.f = static_cast<double>(ch->value);
    return n;
}

}  // namespace tarnholt::tmpl
