/*
 * Converts between raw text and quoted literals in both directions. Quoting decodes the input rune
 * by rune and sends each one through a shared escaping routine, with bytes that are not valid
 * UTF-8 written as hex escapes. Unquoting strips the delimiters and repeatedly takes one character
 * or escape off the front, passing the remaining tail to the next round. Malformed literals give
 * nullopt rather than a partial result.
 */
#include "tmpl/quote.h"

#include "base/utf8.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Surrogates, 0xD800 to 0xDFFF, are excluded because they are not characters on their own.
bool ValidRune(char32_t r) {
    return r <= utf8::kMaxRune && !(r >= 0xD800 && r <= 0xDFFF);
}

// Writes exactly the given number of digits, highest first, padding with zeros: 0xA with 2 digits
// gives "0a". Higher bits that do not fit are dropped.
void AppendHex(std::string& out, std::uint32_t v, int digits) {
    for (int s = (digits - 1) * 4; s >= 0; s -= 4) out += kLowerHex[(v >> s) & 0xF];
}

void AppendEscapedRune(std::string& out, char32_t r, char quote, bool ascii_only) {
    // Comes before the printable test, since the quote and the backslash are printable and would
    // otherwise go out unescaped.
    if (r == static_cast<char32_t>(quote) || r == '\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (ascii_only ? (r < 0x80 && unicode::IsPrint(r)) : unicode::IsPrint(r)) {
        utf8::AppendRune(out, r);
        return;
    }
    switch (r) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (r < ' ' || r == 0x7F) {
        out += "\\x";
        AppendHex(out, r, 2);
    } else if (!ValidRune(r) || r < 0x10000) {
        out += "\\u";
        AppendHex(out, ValidRune(r) ? r : utf8::kRuneError, 4);
    } else {
        out += "\\U";
        AppendHex(out, r, 8);
    }
}

int Unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string QuoteString(std::string_view s, bool ascii_only) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::DecodeRune(s, i);
        // Size 1 is what tells a bad byte from a genuine U+FFFD, which takes three bytes in UTF-8.
        // The original byte is kept, so 0xFF is written as \xff.
        if (d.size == 1 && d.rune == utf8::kRuneError) {
            out += "\\x";
            AppendHex(out, static_cast<unsigned char>(s[i]), 2);
        } else {
            AppendEscapedRune(out, d.rune, '"', ascii_only);
        }
        i += d.size;
    }
    out += '"';
    return out;
}

std::string QuoteRune(char32_t r, bool ascii_only) {
    std::string out = "'";
    AppendEscapedRune(out, ValidRune(r) ? r : utf8::kRuneError, '\'', ascii_only);
    out += '\'';
    return out;
}

// A raw literal has no escapes, so text with a backquote, invalid UTF-8, a byte order mark or a
// control character other than tab is refused. Empty text passes.
bool CanBackquote(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::DecodeRune(s, i);
        i += d.size;
        if (d.size > 1) {
            if (d.rune == 0xFEFF) return false;
            continue;
        }
        if (d.rune == utf8::kRuneError) return false;
        if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
    }
    return true;
}

// Takes one character off the front of s and returns the rest as tail, a view into the same text.
// multibyte tells the caller to encode the value as UTF-8 instead of storing it as a single byte.
std::optional<UnquotedChar> UnquoteChar(std::string_view s, char quote) {
    if (s.empty()) return std::nullopt;
    char c = s[0];
    if (c == quote && (quote == '\'' || quote == '"')) return std::nullopt;
    if (static_cast<unsigned char>(c) >= 0x80) {
        utf8::Decoded d = utf8::DecodeRune(s);
        return UnquotedChar{d.rune, true, s.substr(d.size)};
    }
    if (c != '\\') return UnquotedChar{static_cast<char32_t>(c), false, s.substr(1)};
    if (s.size() <= 1) return std::nullopt;
    c = s[1];
    s.remove_prefix(2);
    char32_t value = 0;
    bool multibyte = false;
    switch (c) {
        case 'a': value = '\a'; break;
        case 'b': value = '\b'; break;
        case 'f': value = '\f'; break;
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case 'v': value = '\v'; break;
        case 'x':
        case 'u':
        case 'U': {
            std::size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            if (s.size() < n) return std::nullopt;
            char32_t v = 0;
            for (std::size_t j = 0; j < n; ++j) {
                int x = Unhex(s[j]);
                if (x < 0) return std::nullopt;
                v = (v << 4) | static_cast<char32_t>(x);
            }
            s.remove_prefix(n);
            if (c != 'x') {
                if (!ValidRune(v)) return std::nullopt;
                multibyte = true;
            }
            value = v;
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // Exactly three octal digits: \101 goes 1, 8, 65 and gives 'A'. \400 would be 256,
            // which does not fit a byte and is refused.
            char32_t v = static_cast<char32_t>(c - '0');
            if (s.size() < 2) return std::nullopt;
            for (std::size_t j = 0; j < 2; ++j) {
                int x = s[j] - '0';
                if (x < 0 || x > 7) return std::nullopt;
                v = (v << 3) | static_cast<char32_t>(x);
            }
            s.remove_prefix(2);
            if (v > 255) return std::nullopt;
            value = v;
            break;
        }
        case '\\': value = '\\'; break;
        case '\'':
        case '"':
            // Only the quote that delimits the literal may be escaped, so \' is invalid between
            // double quotes.
            if (c != quote) return std::nullopt;
            value = static_cast<char32_t>(c);
            break;
        default: return std::nullopt;
    }
    return UnquotedChar{value, multibyte, s};
}

std::optional<std::string> Unquote(std::string_view in) {
    // An opening and a closing quote are needed, and the size - 2 below would wrap around for a
    // lone backquote.
    if (in.size() < 2) return std::nullopt;
    char quote = in[0];
    if (quote == '`') {
        if (in.back() != '`') return std::nullopt;
        std::string_view body = in.substr(1, in.size() - 2);
        if (body.find('`') != std::string_view::npos) return std::nullopt;
        std::string out;
        out.reserve(body.size());
        for (char c : body)
            if (c != '\r') out += c;  // raw strings drop carriage returns
        return out;
    }
    if (quote != '"' && quote != '\'') return std::nullopt;
    std::string out;
    std::string_view rest = in.substr(1);
    while (!rest.empty() && rest[0] != quote) {
        if (rest[0] == '\n') return std::nullopt;
        auto ch = UnquoteChar(rest, quote);
        if (!ch) return std::nullopt;
        rest = ch->tail;
        if (ch->value < 0x80 || !ch->multibyte) {
            out += static_cast<char>(ch->value);
        } else {
            utf8::AppendRune(out, ch->value);
        }
        // Single quotes hold one character, so 'ab' stops at b and fails the closing quote test.
        if (quote == '\'') break;
    }
    if (rest.empty() || rest[0] != quote) return std::nullopt;
    // The closing quote must be the last byte; text after it makes the literal invalid.
    if (rest.size() != 1) return std::nullopt;
    return out;
}

}  // namespace tarnholt::tmpl
