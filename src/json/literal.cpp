/*
 * Turns the text of JSON string and number literals into values. A string body is copied in bulk
 * up to the first byte that needs work, and the rest is decoded piece by piece. Numbers share one
 * template over from_chars, which must consume the whole literal; floating-point literals out of
 * range are then sorted into zero or failure. Escapes and exponents are read on the understanding
 * that the syntax was checked before.
 */
#include "json/literal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <system_error>

#include "base/utf8.h"
#include "json/bytes.h"

namespace tarnholt::json::detail {
namespace {

// Expects hex digits; setting bit 0x20 lowercases a letter, so 'A' is read as 'a' and gives 10.
std::uint32_t Hex4(std::string_view s) {
    std::uint32_t v = 0;
    for (char h : s.substr(0, 4))
        v = v * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    return v;
}

// Length of the prefix of a string literal's body that decodes to itself.
std::size_t PlainPrefix(std::string_view body) {
    std::size_t i = 0;
    for (;;) {
        i = AsciiRunEnd(body, i);
        if (i == body.size() || body[i] == '\\') return i;
        std::size_t len = utf8::MultiByteLength(body, i);
        // A zero length marks a byte that cannot be copied as it is, so the prefix ends here and
        // AppendUnquoted replaces it.
        if (!len) return i;
        i += len;
    }
}

bool IntegerLiteral(std::string_view literal) {
    return literal.find_first_of(".eE") == std::string_view::npos;
}

// A literal beyond the type's range: Go rounds what is too small to zero and
// reports what is too large.
template <class T>
std::optional<T> OutOfRange(std::string_view token) {
    bool negative = token.starts_with('-');
    if (negative) token.remove_prefix(1);
    std::size_t e = token.find_first_of("eE");
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        bool down = digits.starts_with('-');
        if (down || digits.starts_with('+')) digits.remove_prefix(1);
        // The cap keeps exponent * 10 within 64 bits however many digits follow.
        for (char d : digits) exponent = std::min<std::int64_t>(exponent * 10 + (d - '0'), 1 << 30);
        if (down) exponent = -exponent;
        token = token.substr(0, e);
    }
    std::size_t dot = token.find('.');
    std::string_view whole = token.substr(0, dot);
    std::int64_t magnitude = 0;  // decimal exponent of the first significant digit
    if (auto nz = whole.find_first_not_of('0'); nz != std::string_view::npos) {
        magnitude = static_cast<std::int64_t>(whole.size() - nz) - 1;
    } else if (dot != std::string_view::npos) {
        auto fz = token.substr(dot + 1).find_first_not_of('0');
        // For 0.001, fz is 2 and the magnitude is -3.
        magnitude = -static_cast<std::int64_t>(fz) - 1;
    }
    // The literal is already known to be out of range, so the sign of the sum tells which way:
    // 1e-400 gives -400 and becomes zero, 1e400 gives 400 and fails.
    if (magnitude + exponent >= 0) return std::nullopt;
    return negative ? -T(0) : T(0);
}

template <class T>
std::optional<T> ParseNumber(std::string_view literal) {
    T v{};
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
    // from_chars reports too large and too small with this same error and leaves v unchanged, so
    // the literal itself has to be examined.
    if (ec == std::errc::result_out_of_range) {
        if constexpr (std::floating_point<T>) return OutOfRange<T>(literal);
        return std::nullopt;
    }
    if (ec != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
    return v;
}

}  // namespace

bool IsPlainString(std::string_view body) {
    return PlainPrefix(body) == body.size();
}

void AppendUnquoted(std::string& out, std::string_view body) {
    std::size_t i = PlainPrefix(body);
    out.append(body.substr(0, i));
    while (i < body.size()) {
        auto c = static_cast<unsigned char>(body[i]);
        if (c >= 0x80) {
            std::size_t len = utf8::MultiByteLength(body, i);
            if (len)
                out.append(body.substr(i, len));
            else
                out += "\xef\xbf\xbd";
            // Skipping a single bad byte lets decoding resume at the very next one.
            i += len ? len : 1;
            continue;
        }
        if (c != '\\') {
            std::size_t end = AsciiRunEnd(body, i);
            out.append(body.substr(i, end - i));
            i = end;
            continue;
        }
        // Relies on a backslash never being the last byte of the body.
        char e = body[i + 1];
        i += 2;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = Hex4(body.substr(i));
                i += 4;
                if (cp >= 0xd800 && cp < 0xe000) {
                    // Zero stands for no second escape and fails the low surrogate test below.
                    std::uint32_t low = body.substr(i, 2) == "\\u" ? Hex4(body.substr(i + 2)) : 0;
                    if (cp < 0xdc00 && low >= 0xdc00 && low < 0xe000) {
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                        i += 6;
                    } else {
                        cp = 0xfffd;
                    }
                }
                utf8::AppendRune(out, cp);
                break;
            }
            default: out += e; break;  // \" \\ \/
        }
    }
}

std::optional<std::int64_t> ParseSigned(std::string_view literal) {
    if (!IntegerLiteral(literal)) return std::nullopt;
    return ParseNumber<std::int64_t>(literal);
}

// Even -0 fails here, because from_chars takes a minus sign only for signed types.
std::optional<std::uint64_t> ParseUnsigned(std::string_view literal) {
    if (!IntegerLiteral(literal)) return std::nullopt;
    return ParseNumber<std::uint64_t>(literal);
}

std::optional<double> ParseDouble(std::string_view literal) {
    return ParseNumber<double>(literal);
}

// The range is that of float, so 1e39 fails here although ParseDouble accepts it.
std::optional<float> ParseFloat(std::string_view literal) {
    return ParseNumber<float>(literal);
}

}  // namespace tarnholt::json::detail
