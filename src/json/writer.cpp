/*
 * Builds JSON in one string as the calls come in. The stack of open levels decides where commas,
 * line breaks and tabs go: BeforeValue places array elements, and BeginMember places object
 * members ahead of their names. Raw checks a finished text and then replays its tokens through the
 * same calls, so the result takes on this writer's layout whatever spacing the text had.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"
#include "json/syntax.h"

namespace tarnholt::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool PlainAscii(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendEscapedByte(std::string& out, unsigned char c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
}

// Go's float format: the shortest digits that round-trip, laid out as %e
// below 1e-6 and from 1e21 on (with "e-07" cleaned to "e-7"), else as %f.
template <class F>
void AppendGoFloat(std::string& out, F value) {
    char buf[64];
    // The digits are the shortest for F itself, so a float must not be widened to double first:
    // 0.1f would then print as 0.10000000149011612.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    F abs = std::fabs(value);
    // Zero is below 1e-6 as well, but belongs to the fixed layout and prints as 0.
    if (abs != 0 && (abs < F(1e-6) || abs >= F(1e21))) {
        std::size_t n = sci.size();
        // to_chars writes at least two exponent digits. 1e-07 has its 'e' four characters from the
        // end and loses the zero; 1e-10 and 1e+21 stay as they are.
        if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') {
            out.append(sci.substr(0, n - 2));
            out += sci[n - 1];
        } else {
            out.append(sci);
        }
        return;
    }
    // Fixed layout from the same digits; to_chars' own fixed form would print
    // the exact binary value of large numbers instead of padding with zeros.
    if (sci.starts_with('-')) {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the plus is stepped over.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    char lead = sci[0];
    // 1.5e+03 has its 'e' at 3, which leaves "5"; 1e+03 has it at 1, with no point and no further
    // digits.
    std::string_view rest =
        e > 1 ? sci.substr(2, e - 2) : std::string_view();  // digits after the first
    // 1.23e-03 has exponent -3: "0.", two zeros, then 1 and 23 give 0.00123.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += lead;
        out.append(rest);
    } else if (static_cast<std::size_t>(exponent) >= rest.size()) {
        // All digits stand before the point: 1.5e+03 gives 1, 5 and 3 - 1 = 2 zeros, so 1500.
        out += lead;
        out.append(rest);
        out.append(static_cast<std::size_t>(exponent) - rest.size(), '0');
    } else {
        // The point falls among the digits: 1.25e+01 gives 1, 2, the point and 5, so 12.5.
        out += lead;
        out.append(rest.substr(0, static_cast<std::size_t>(exponent)));
        out += '.';
        out.append(rest.substr(static_cast<std::size_t>(exponent)));
    }
}

template <class F>
Status WriteFloat(std::string& out, F value) {
    // JSON has no notation for NaN or the infinities, so they are refused before any digits are
    // laid out.
    if (std::isnan(value)) return Fail("json: unsupported value: NaN");
    if (std::isinf(value))
        return Fail(value > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
    AppendGoFloat(out, value);
    return {};
}

}  // namespace

// Bytes that need no escape are only stepped over; the run from `start` to `i` is copied in one go
// before each escape and once more at the end.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t start = 0;  // first byte not yet copied
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (PlainAscii(c)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t len = utf8::MultiByteLength(s, i);
            // U+2028 and U+2029 are the bytes e2 80 a8 and e2 80 a9. Masking the lowest bit
            // matches both, and the low half of the last byte, 8 or 9, completes the escape.
            bool separator = len == 3 && c == 0xe2 &&
                             static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                             (static_cast<unsigned char>(s[i + 2]) & 0xfe) == 0xa8;
            if (len != 0 && !separator) {
                i += len;
                continue;
            }
            out.append(s, start, i - start);
            if (separator) {
                out += "\\u202";
                out += kHex[static_cast<unsigned char>(s[i + 2]) & 0xf];
                i += 3;
            } else {
                out += "\\ufffd";
                // Moves on by one byte only, so that the next byte is judged afresh and may start
                // a valid sequence.
                ++i;
            }
            start = i;
            continue;
        }
        out.append(s, start, i - start);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: AppendEscapedByte(out, c); break;
        }
        start = ++i;
    }
    out.append(s, start, s.size() - start);
    out += '"';
}

// The depth is read from levels_, so a level must be pushed or popped before the line break that
// belongs to it.
void Writer::Newline() {
    if (!indent_) return;
    out_ += '\n';
    out_.append(levels_.size(), '\t');
}

void Writer::BeforeValue() {
    if (levels_.empty() || levels_.back().object) return;  // keys place object members
    // The first element finds `any` false and gets no comma; in [1,2] only the 2 does.
    if (levels_.back().any) out_ += ',';
    levels_.back().any = true;
    Newline();
}

void Writer::Null() {
    BeforeValue();
    out_ += "null";
}

void Writer::Boolean(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void Writer::AppendSigned(std::int64_t value) {
    BeforeValue();
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::AppendUnsigned(std::uint64_t value) {
    BeforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

Status Writer::Number(double value) {
    BeforeValue();
    return WriteFloat(out_, value);
}

Status Writer::Number(float value) {
    BeforeValue();
    return WriteFloat(out_, value);
}

void Writer::String(std::string_view value) {
    BeforeValue();
    AppendQuoted(out_, value);
}

void Writer::BeginObject() {
    // Has to come before the push: the comma and the line break belong to the level around the
    // object.
    BeforeValue();
    out_ += '{';
    levels_.push_back({true, false});
}

// Needs an open object. Kept apart from Key because Raw copies names with their escapes as
// written.
void Writer::BeginMember() {
    Level& level = levels_.back();
    if (level.any) out_ += ',';
    level.any = true;
    Newline();
}

void Writer::Key(std::string_view name) {
    BeginMember();
    AppendQuoted(out_, name);
    out_ += indent_ ? ": " : ":";
}

void Writer::Close(char bracket) {
    bool any = levels_.back().any;
    // Popped before the line break, so that the bracket lines up with the line that opened the
    // level. An empty level gets no break and stays {} or [] in indent mode too.
    levels_.pop_back();
    if (any) Newline();
    out_ += bracket;
}

void Writer::EndObject() {
    Close('}');
}

void Writer::BeginArray() {
    BeforeValue();
    out_ += '[';
    levels_.push_back({false, false});
}

void Writer::EndArray() {
    Close(']');
}

Status Writer::Raw(std::string_view text) {
    // Checked before anything is appended, so a refused text leaves the output untouched.
    if (auto ok = CheckSyntax(text); !ok)
        return Fail(
            Wrapf(ok.error(), "json: error calling MarshalJSON for type json.RawMessage: {}"));
    // The text is valid: walk its tokens, letting the structure calls place
    // separators and indentation; strings and literals are copied as they are.
    bool key_next = false;  // inside an object, a string now is a member name
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        switch (c) {
            // The text's own spacing, colons and commas are dropped; the writer puts in its own.
            case ' ':
            case '\t':
            case '\r':
            case '\n':
            case ':':
            case ',': ++i; continue;
            case '{':
                BeginObject();
                key_next = true;
                ++i;
                continue;
            case '[':
                BeginArray();
                key_next = false;
                ++i;
                continue;
            case '}':
            case ']':
                Close(c);
                // The level around the closed one decides: in an object the closed container was a
                // member's value, so a name follows.
                key_next = !levels_.empty() && levels_.back().object;
                ++i;
                continue;
            default: break;
        }
        // A string runs to its first unescaped quote, any other token to a delimiter or the end of
        // the text.
        std::size_t end = i + 1;
        if (c == '"') {
            while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            ++end;
        } else {
            while (end < text.size() &&
                   std::string_view(" \t\r\n,:]}").find(text[end]) == std::string_view::npos)
                ++end;
        }
        std::string_view token = text.substr(i, end - i);
        // False for the text's first token even when the writer is inside an object, since the
        // member's name has already been written by then.
        if (key_next)
            BeginMember();
        else
            BeforeValue();
        if (c == '"') {
            // Go escapes the HTML characters and line separators even here.
            for (std::size_t k = 0; k < token.size(); ++k) {
                // None of the replaced characters can follow a backslash in valid JSON, so no
                // escape is torn apart.
                auto b = static_cast<unsigned char>(token[k]);
                if (b == '<' || b == '>' || b == '&') {
                    AppendEscapedByte(out_, b);
                } else if (b == 0xe2 && k + 2 < token.size() &&
                           static_cast<unsigned char>(token[k + 1]) == 0x80 &&
                           (static_cast<unsigned char>(token[k + 2]) & 0xfe) == 0xa8) {
                    out_ += "\\u202";
                    out_ += kHex[static_cast<unsigned char>(token[k + 2]) & 0xf];
                    k += 2;
                } else {
                    out_ += static_cast<char>(b);
                }
            }
        } else {
            out_.append(token);
        }
        // With {"a":1}, the name "a" gets its colon and clears the flag; the 1 sets it again for
        // the next name.
        if (key_next) {
            out_ += indent_ ? ": " : ":";
            key_next = false;
        } else if (!levels_.empty() && levels_.back().object) {
            key_next = true;  // a member value is done; a name comes next
        }
        i = end;
    }
    return {};
}

}  // namespace tarnholt::json
