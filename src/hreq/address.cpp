#include "hreq/address.h"

#include <fmt/format.h>

namespace tarnholt::hreq {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Error ParseError(std::string_view url, std::string_view reason) {
    return Errorf("parse {}: {}", Quoted(url), reason);
}

// The "host[:port]" part of an authority must have a numeric port if any.
Status CheckHostPort(std::string_view url, std::string_view host) {
    size_t colon = std::string_view::npos;
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return Fail(ParseError(url, "missing ']' in host"));
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return Fail(ParseError(url, fmt::format("invalid port {} after host",
                                                        Quoted(host.substr(close + 1)))));
            colon = close + 1;
        }
    } else {
        colon = host.rfind(':');
    }
    if (colon == std::string_view::npos) return {};
    for (char c : host.substr(colon + 1))
        if (!IsDigit(c))
            return Fail(ParseError(
                url, fmt::format("invalid port {} after host", Quoted(host.substr(colon)))));
    return {};
}

}  // namespace

bool IsTokenByte(char c) {
    if (IsLetter(c) || IsDigit(c)) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~': return true;
        default: return false;
    }
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (byte < 0x20 || byte == 0x7f)
                    out += fmt::format("\\x{:02x}", byte);
                else
                    out += c;
        }
    }
    out += '"';
    return out;
}

Status CheckMethod(std::string_view method) {
    bool valid = !method.empty();
    for (char c : method) valid = valid && IsTokenByte(c);
    if (!valid) return Fail(Errorf("net/http: invalid method {}", Quoted(method)));
    return {};
}

Status CheckAddress(std::string_view url) {
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return Fail(ParseError(url, "net/url: invalid control character in URL"));
    }
    // The scheme as Go's url.Parse finds it: letters first, then letters,
    // digits, "+", "-" or "." up to the first colon.
    std::string_view scheme;
    std::string_view rest = url;
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (IsLetter(c)) continue;
        if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
            if (i == 0) break;
            continue;
        }
        if (c == ':') {
            if (i == 0) return Fail(ParseError(url, "missing protocol scheme"));
            scheme = url.substr(0, i);
            rest = url.substr(i + 1);
        }
        break;
    }
    const std::string lowered = Lower(scheme);
    if (lowered != "http" && lowered != "https")
        return Fail(Errorf("unsupported protocol scheme {}", Quoted(scheme)));

    std::string_view authority;
    if (rest.starts_with("//")) {
        authority = rest.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?#"));
    }
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty()) return Fail("http: no Host in request URL");
    return CheckHostPort(url, authority);
}

Status CheckHeader(const HeaderMap& header) {
    for (const auto& [name, values] : header) {
        bool valid_name = !name.empty();
        for (char c : name) valid_name = valid_name && IsTokenByte(c);
        if (!valid_name)
            return Fail(Errorf("net/http: invalid header field name {}", Quoted(name)));
        for (const auto& value : values)
            for (char c : value) {
                const auto byte = static_cast<unsigned char>(c);
                if ((byte < 0x20 && c != '\t') || byte == 0x7f)
                    return Fail(
                        Errorf("net/http: invalid header field value for {}", Quoted(name)));
            }
    }
    return {};
}

}  // namespace tarnholt::hreq
