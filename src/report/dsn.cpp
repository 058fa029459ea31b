/*
 * Splits an error-report DSN into scheme, keys, host, path prefix and project id, and builds from
 * them the texts the client sends. ParseDsn cuts the text from the outside in: scheme, then query
 * and fragment, then authority and path, and it returns an error at the first part that does not
 * hold. The three formatting methods check nothing and rely on fields that ParseDsn has accepted.
 */
#include "report/dsn.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tarnholt::report {
namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can hold.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool ValidPort(std::string_view port) {
    // At most five digits keeps stoi within int, so it cannot throw: "99999" converts and then
    // fails the range test. Leading zeros pass, so "00080" is port 80.
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

// "name", "name:port", "[v6]" or "[v6]:port".
bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    std::string_view name = host;
    std::string_view port;
    bool has_port = false;
    if (host.front() == '[') {
        auto close = host.find(']');
        // `close == 1` is the empty "[]". After the bracket only a colon and a port may follow,
        // and a bare trailing colon fails as an empty port.
        if (close == std::string_view::npos || close == 1) return false;
        name = host.substr(0, close + 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            has_port = true;
        }
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        // Without brackets the first colon starts the port. "::1" is refused for its empty name,
        // and "a:b:80" because "b:80" is not all digits.
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        has_port = true;
        if (name.empty()) return false;
    }
    if (has_port && !ValidPort(port)) return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isspace(c) || c == '@' || c == '/' || c == '\\' || c < 0x20;
    });
}

Error Invalid(std::string_view why) {
    return Error(fmt::format("invalid error-report DSN: {}", why), ErrorKind::kInvalid);
}

}  // namespace

Result<ParsedDsn> ParseDsn(std::string_view text) {
    ParsedDsn dsn;
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return Fail(Invalid("no scheme"));
    dsn.scheme = Lower(text.substr(0, scheme_end));
    if (dsn.scheme != "http" && dsn.scheme != "https")
        return Fail(Invalid("scheme must be http or https"));

    std::string_view rest = text.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));  // a query or fragment carries nothing we use

    auto authority_end = rest.find('/');
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view path =
        authority_end == std::string_view::npos ? "" : rest.substr(authority_end);

    // The last '@' separates the keys from the host, so an earlier one stays part of the keys.
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return Fail(Invalid("no public key"));
    std::string_view user_info = authority.substr(0, at);
    auto colon = user_info.find(':');
    // Without a colon, find gives npos and substr takes the whole user info as the public key; the
    // secret then stays empty.
    dsn.public_key = std::string(user_info.substr(0, colon));
    if (colon != std::string_view::npos) dsn.secret_key = std::string(user_info.substr(colon + 1));
    if (dsn.public_key.empty()) return Fail(Invalid("no public key"));

    dsn.host = std::string(authority.substr(at + 1));
    if (!ValidHost(dsn.host)) return Fail(Invalid("bad host"));

    auto last_slash = path.rfind('/');
    // The id is what follows the last slash: "/base/42" gives the prefix "/base" and the id "42",
    // and "/42" gives an empty prefix. A path ending in a slash has no id and is refused.
    if (last_slash == std::string_view::npos || last_slash + 1 == path.size())
        return Fail(Invalid("no project id"));
    dsn.project_id = std::string(path.substr(last_slash + 1));
    dsn.path_prefix = std::string(path.substr(0, last_slash));
    return dsn;
}

// The prefix is empty or starts with a slash and stops before the id's slash, so it joins
// directly: "/base" and "42" give "/base/api/42/envelope/".
std::string ParsedDsn::EnvelopeUrl() const {
    return fmt::format("{}://{}{}/api/{}/envelope/", scheme, host, path_prefix, project_id);
}

std::string ParsedDsn::PublicText() const {
    return fmt::format("{}://{}@{}{}/{}", scheme, public_key, host, path_prefix, project_id);
}

// Unlike PublicText, this includes the secret when the DSN has one, so the result must stay out of
// the logs.
std::string ParsedDsn::AuthHeader(std::string_view client) const {
    std::string header =
        fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client, public_key);
    if (!secret_key.empty()) header += fmt::format(", sentry_secret={}", secret_key);
    return header;
}

}  // namespace tarnholt::report
