/*
 * Turns the raw bytes of a request head into an HttpRequest or a status to refuse it with.
 * HeadScanner goes first: it is fed the growing buffer, keeps its place between calls and stops at
 * the blank line or at a limit. ParseRequestHead then splits the head so delimited, checks its
 * parts and settles how long the body is and whether the connection stays open. The lookups on
 * HttpRequest work on that result and decode query values only when asked.
 */
#include "http_server/http_request.h"

#include <algorithm>
#include <cstring>

namespace tarnholt::http_server {
namespace {

// Each failure of ParseRequestHead is made here, so its caller can find the status in the
// HeadRefusal detail.
std::unexpected<Error> Refused(int status, std::string why) {
    return Fail(Error::WithDetail(std::move(why), HeadRefusal{status}, ErrorKind::kInvalid));
}

// Folds ASCII letters only, whatever the locale. The size test must come first: std::equal is
// given no end for b and would read past a shorter one.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsTokenChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// Control characters other than a tab end a field value early in some
// parsers and not in others; they are refused outright.
bool IsFieldValue(std::string_view s) {
    // Where char is signed, bytes from 0x80 up are negative; the c >= 0 test keeps them from
    // counting as control characters, so UTF-8 text passes.
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == 0x7f; });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The next line of `text` from `pos`, without its CR LF (or bare LF).
std::string_view NextLine(std::string_view text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a further LF this leaves pos at text.size() + 1, so callers test pos against the
    // size before each call; substr throws when it starts past the end.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (EqualsIgnoringCase(Trimmed(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "HTTP/1.1" gives 1, "HTTP/1.0" 0; another well-formed version -2
// (answered 505), anything else -1 400.
int MinorVersionOf(std::string_view v) {
    if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || !IsDigit(v[5]) || v[6] != '.' ||
        !IsDigit(v[7]))
        return -1;
    // "HTTP/1.2" and "HTTP/2.0" end here; "HTTP/2" is too short and has already given -1.
    if (v[5] != '1' || v[7] > '1') return -2;
    return v[7] - '0';
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoringCase(key, name)) return &value;
    return nullptr;
}

// Keys are compared after decoding, and one with a broken escape is passed over. For "a&b=1+2", a
// gives an empty string and b gives "1 2"; a broken value under the matching key gives nullopt,
// just as a missing key does.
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

std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 fails it, while "%41"
            // passes and gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += plus_is_space && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

HeadScanner::Step HeadScanner::Refuse(int status) {
    refusal_ = status;
    return Step::kRefused;
}

// Resumes at scanned_, so no byte is examined twice however the head is split up. For "GET /
// HTTP/1.1\r\n\r\n" the first LF at 15 puts headers_start_ and line_start_ at 16; the next at 17
// leaves a line of length 0 without its CR, so end_ is 18.
HeadScanner::Step HeadScanner::Scan(std::string_view received) {
    for (; scanned_ < received.size(); ++scanned_) {
        if (received[scanned_] != '\n') continue;
        const size_t next = scanned_ + 1;
        size_t length = scanned_ - line_start_;
        if (length > 0 && received[scanned_ - 1] == '\r') --length;
        if (!request_line_done_) {
            // Blank lines before a request are skipped but count towards
            // its line, so an endless run of them is refused too.
            if (next > limits_.max_request_line) return Refuse(414);
            if (length > 0) {
                request_line_done_ = true;
                headers_start_ = next;
            }
        } else {
            if (next - headers_start_ > limits_.max_header_bytes) return Refuse(431);
            if (length == 0) {
                end_ = next;
                scanned_ = next;
                return Step::kDone;
            }
            if (++header_lines_ > limits_.max_header_lines) return Refuse(431);
        }
        line_start_ = next;
    }
    // The current line may have no LF yet: it is measured by what has arrived, so a client that
    // never ends it is still refused.
    if (!request_line_done_ && received.size() > limits_.max_request_line) return Refuse(414);
    if (request_line_done_ && received.size() - headers_start_ > limits_.max_header_bytes)
        return Refuse(431);
    return Step::kMore;
}

Result<HttpRequest> ParseRequestHead(std::string_view head, const HttpLimits& limits) {
    size_t pos = 0;
    std::string_view request_line;
    while (pos < head.size() && (request_line = NextLine(head, pos)).empty()) {
    }

    HttpRequest request;
    size_t sp1 = request_line.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
    // Exactly two spaces are allowed: "GET / HTTP/1.1" has them at 3 and 5, so the target is the
    // one character at 4.
    if (sp2 == std::string_view::npos || request_line.find(' ', sp2 + 1) != std::string_view::npos)
        return Refused(400, "malformed request line");
    std::string_view method = request_line.substr(0, sp1);
    std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    int minor = MinorVersionOf(request_line.substr(sp2 + 1));
    if (minor == -1 || !IsToken(method)) return Refused(400, "malformed request line");
    if (minor == -2) return Refused(505, "unsupported HTTP version");
    // Origin-form only: an absolute target would name a host of its own
    // beside the Host header.
    if (target.empty() || target.front() != '/' || !IsFieldValue(target) ||
        target.find('\t') != target.npos)
        return Refused(400, "target not in origin form");
    // Split at '?' before decoding, so "/a%3Fb?c=%26" gives the path "/a?b", while the query keeps
    // its escapes for QueryValue to split at the real '&'.
    size_t question = target.find('?');
    auto path = PercentDecode(target.substr(0, question), false);
    if (!path) return Refused(400, "broken percent-encoding in target");
    request.method = method;
    request.path = std::move(*path);
    if (question != std::string_view::npos) request.query = target.substr(question + 1);
    request.minor_version = minor;

    while (pos < head.size()) {
        std::string_view line = NextLine(head, pos);
        if (line.empty()) break;
        // Folded lines and space before the colon are read differently by
        // different parsers: refused (RFC 9112, 5.1 and 5.2).
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Refused(400, "malformed header line");
        std::string_view value = Trimmed(line.substr(colon + 1));
        if (!IsFieldValue(value)) return Refused(400, "invalid header value");
        request.headers.emplace_back(line.substr(0, colon), value);
    }

    int hosts = 0;
    // Views a string inside request.headers, so the headers must not change until it has been
    // parsed.
    std::optional<std::string_view> length;
    for (const auto& [name, value] : request.headers) {
        if (EqualsIgnoringCase(name, "Host")) ++hosts;
        // Bodies are delimited by Content-Length alone; a chunked body would
        // need a second framing to get right.
        if (EqualsIgnoringCase(name, "Transfer-Encoding"))
            return Refused(501, "transfer codings not supported");
        if (EqualsIgnoringCase(name, "Content-Length")) {
            // Repeats are accepted when their text is identical; "5" and "05" count as a conflict
            // though the numbers agree.
            if (length && *length != value) return Refused(400, "conflicting Content-Length");
            length = value;
        }
    }
    if (hosts > 1) return Refused(400, "more than one Host");
    if (length) {
        if (length->empty() || !std::all_of(length->begin(), length->end(), IsDigit))
            return Refused(400, "invalid Content-Length");
        std::string_view digits = *length;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so the sum below cannot
        // overflow. Leading zeros are gone by now, and "000" is down to one "0".
        if (digits.size() > 18) return Refused(413, "body too large");
        size_t value = 0;
        for (char c : digits) value = value * 10 + size_t(c - '0');
        if (value > limits.max_body) return Refused(413, "body too large");
        request.content_length = value;
    }
    const std::string* connection = request.Header("Connection");
    request.keep_alive = minor == 1 ? !(connection && HasToken(*connection, "close"))
                                    : connection && HasToken(*connection, "keep-alive");
    if (const std::string* expect = request.Header("Expect")) {
        if (!EqualsIgnoringCase(*expect, "100-continue"))
            return Refused(417, "unsupported expectation");
        // An HTTP/1.0 client's expectation is accepted but left unflagged, since 100 Continue came
        // with HTTP/1.1.
        request.expects_continue = minor == 1;
    }
    return request;
}

}  // namespace tarnholt::http_server
