#include "http_server/http_request.h"

#include <algorithm>
#include <cstring>

namespace tarnholt::http_server {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isTokenChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// Control characters other than a tab end a field value early in some
// parsers and not in others; they are refused outright.
bool isFieldValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == 0x7f; });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The next line of `text` from `pos`, without its CR LF (or bare LF).
std::string_view nextLine(std::string_view text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool hasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (equalsIgnoringCase(trimmed(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "HTTP/1.1" gives 1, "HTTP/1.0" 0; another well-formed version -2
// (answered 505), anything else -1 (400).
int minorVersionOf(std::string_view v) {
    if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || !isDigit(v[5]) || v[6] != '.' ||
        !isDigit(v[7]))
        return -1;
    if (v[5] != '1' || v[7] > '1') return -2;
    return v[7] - '0';
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return &value;
    return nullptr;
}

std::optional<std::string> HttpRequest::QueryValue(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        auto key = PercentDecode(pair.substr(0, eq), true);
        if (key && *key == name)
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(pair.substr(eq + 1), true);
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

HeadScanner::Step HeadScanner::refuse(int status) {
    refusal_ = status;
    return Step::Refused;
}

HeadScanner::Step HeadScanner::Scan(std::string_view received) {
    for (; scanned_ < received.size(); ++scanned_) {
        if (received[scanned_] != '\n') continue;
        const size_t next = scanned_ + 1;
        size_t length = scanned_ - lineStart_;
        if (length > 0 && received[scanned_ - 1] == '\r') --length;
        if (!requestLineDone_) {
            // Blank lines before a request are skipped but count towards
            // its line, so an endless run of them is refused too.
            if (next > limits_.maxRequestLine) return refuse(414);
            if (length > 0) {
                requestLineDone_ = true;
                headersStart_ = next;
            }
        } else {
            if (next - headersStart_ > limits_.maxHeaderBytes) return refuse(431);
            if (length == 0) {
                end_ = next;
                scanned_ = next;
                return Step::Done;
            }
            if (++headerLines_ > limits_.maxHeaderLines) return refuse(431);
        }
        lineStart_ = next;
    }
    if (!requestLineDone_ && received.size() > limits_.maxRequestLine) return refuse(414);
    if (requestLineDone_ && received.size() - headersStart_ > limits_.maxHeaderBytes)
        return refuse(431);
    return Step::More;
}

std::expected<HttpRequest, int> ParseRequestHead(std::string_view head, const HttpLimits& limits) {
    size_t pos = 0;
    std::string_view requestLine;
    while (pos < head.size() && (requestLine = nextLine(head, pos)).empty()) {
    }

    HttpRequest request;
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return std::unexpected(400);
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    int minor = minorVersionOf(requestLine.substr(sp2 + 1));
    if (minor == -1 || !isToken(method)) return std::unexpected(400);
    if (minor == -2) return std::unexpected(505);
    // Origin-form only: an absolute target would name a host of its own
    // beside the Host header.
    if (target.empty() || target.front() != '/' || !isFieldValue(target) ||
        target.find('\t') != target.npos)
        return std::unexpected(400);
    size_t question = target.find('?');
    auto path = PercentDecode(target.substr(0, question), false);
    if (!path) return std::unexpected(400);
    request.method = method;
    request.path = std::move(*path);
    if (question != std::string_view::npos) request.query = target.substr(question + 1);
    request.minorVersion = minor;

    while (pos < head.size()) {
        std::string_view line = nextLine(head, pos);
        if (line.empty()) break;
        // Folded lines and space before the colon are read differently by
        // different parsers: refused (RFC 9112, 5.1 and 5.2).
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return std::unexpected(400);
        std::string_view value = trimmed(line.substr(colon + 1));
        if (!isFieldValue(value)) return std::unexpected(400);
        request.headers.emplace_back(line.substr(0, colon), value);
    }

    int hosts = 0;
    std::optional<std::string_view> length;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoringCase(name, "Host")) ++hosts;
        // Bodies are delimited by Content-Length alone; a chunked body would
        // need a second framing to get right.
        if (equalsIgnoringCase(name, "Transfer-Encoding")) return std::unexpected(501);
        if (equalsIgnoringCase(name, "Content-Length")) {
            if (length && *length != value) return std::unexpected(400);
            length = value;
        }
    }
    if (hosts > 1) return std::unexpected(400);
    if (length) {
        if (length->empty() || !std::all_of(length->begin(), length->end(), isDigit))
            return std::unexpected(400);
        std::string_view digits = *length;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        if (digits.size() > 18) return std::unexpected(413);
        size_t value = 0;
        for (char c : digits) value = value * 10 + size_t(c - '0');
        if (value > limits.maxBody) return std::unexpected(413);
        request.contentLength = value;
    }
    const std::string* connection = request.Header("Connection");
    request.keepAlive = minor == 1 ? !(connection && hasToken(*connection, "close"))
                                   : connection && hasToken(*connection, "keep-alive");
    if (const std::string* expect = request.Header("Expect")) {
        if (!equalsIgnoringCase(*expect, "100-continue")) return std::unexpected(417);
        request.expectsContinue = minor == 1;
    }
    return request;
}

}  // namespace tarnholt::http_server
