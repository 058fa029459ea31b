/*
 * Builds query strings and joins them to an address: UriAppendParams passes the map to
 * QueryString, which runs each key and value through AppendEscaped into one growing buffer.
 */
#include "hreq/query.h"

#include <string_view>

namespace tarnholt::hreq {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        // Unsigned, because a negative char would give a negative index into kHex; byte 0xC3
        // splits into 12 and 3 and becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
}

}  // namespace

std::string QueryString(const std::map<std::string, std::string>& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        // Empty only before the first pair, since even an empty key and value leave a "=" behind.
        if (!out.empty()) out += '&';
        AppendEscaped(out, key);
        out += '=';
        AppendEscaped(out, value);
    }
    return out;
}

std::string UriAppendParams(const std::string& address,
                            const std::map<std::string, std::string>& params) {
    if (params.empty()) return address;
    return address + (address.find('?') == std::string::npos ? "?" : "&") + QueryString(params);
}

}  // namespace tarnholt::hreq
