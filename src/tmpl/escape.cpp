/*
 * Turns a byte string into text for an HTML page, a JavaScript string literal or a URL query. The
 * three functions are independent and share no state: each makes one pass over its input and
 * appends to a new string that starts with the input's size reserved. HTML and query escaping look
 * at single bytes, while the JavaScript one decodes UTF-8 from 0x80 upwards.
 */
#include "tmpl/escape.h"

#include <cstdio>

#include "base/utf8.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl {

std::string HtmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '\0': out += "\xEF\xBF\xBD"; break;  // U+FFFD
            case '"': out += "&#34;"; break;
            case '\'': out += "&#39;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string JsEscape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            utf8::Decoded d = utf8::DecodeRune(s, i);
            if (unicode::IsPrint(d.rune)) {
                out.append(s.substr(i, d.size));
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(d.rune));
                out += buf;
            }
            // The loop's own ++i takes the last step, so a three-byte rune adds two here.
            i += d.size - 1;
            continue;
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '<': out += "\\u003C"; break;
            case '>': out += "\\u003E"; break;
            case '&': out += "\\u0026"; break;
            case '=': out += "\\u003D"; break;
            default:
                if (c < ' ') {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string UrlQueryEscape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        // Where char is signed, a byte above 0x7F would otherwise give kHex a negative index
        // below. Multi-byte runes are escaped per byte, so é becomes %C3%A9.
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace tarnholt::tmpl
