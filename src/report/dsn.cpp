#include "report/dsn.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tarnholt::report {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool validPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

// "name", "name:port", "[v6]" or "[v6]:port".
bool validHost(std::string_view host) {
    if (host.empty()) return false;
    std::string_view name = host;
    std::string_view port;
    bool hasPort = false;
    if (host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        name = host.substr(0, close + 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            hasPort = true;
        }
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        hasPort = true;
        if (name.empty()) return false;
    }
    if (hasPort && !validPort(port)) return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isspace(c) || c == '@' || c == '/' || c == '\\' || c < 0x20;
    });
}

Error invalid(std::string_view why) {
    return Error(fmt::format("invalid error-report DSN: {}", why), ErrorKind::Invalid);
}

}  // namespace

Result<ParsedDsn> ParseDsn(std::string_view text) {
    ParsedDsn dsn;
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return Fail(invalid("no scheme"));
    dsn.scheme = lower(text.substr(0, schemeEnd));
    if (dsn.scheme != "http" && dsn.scheme != "https")
        return Fail(invalid("scheme must be http or https"));

    std::string_view rest = text.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));  // a query or fragment carries nothing we use

    auto authorityEnd = rest.find('/');
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);

    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return Fail(invalid("no public key"));
    std::string_view userInfo = authority.substr(0, at);
    auto colon = userInfo.find(':');
    dsn.publicKey = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) dsn.secretKey = std::string(userInfo.substr(colon + 1));
    if (dsn.publicKey.empty()) return Fail(invalid("no public key"));

    dsn.host = std::string(authority.substr(at + 1));
    if (!validHost(dsn.host)) return Fail(invalid("bad host"));

    auto lastSlash = path.rfind('/');
    if (lastSlash == std::string_view::npos || lastSlash + 1 == path.size())
        return Fail(invalid("no project id"));
    dsn.projectId = std::string(path.substr(lastSlash + 1));
    dsn.pathPrefix = std::string(path.substr(0, lastSlash));
    return dsn;
}

std::string ParsedDsn::EnvelopeUrl() const {
    return fmt::format("{}://{}{}/api/{}/envelope/", scheme, host, pathPrefix, projectId);
}

std::string ParsedDsn::PublicText() const {
    return fmt::format("{}://{}@{}{}/{}", scheme, publicKey, host, pathPrefix, projectId);
}

std::string ParsedDsn::AuthHeader(std::string_view client) const {
    std::string header =
        fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client, publicKey);
    if (!secretKey.empty()) header += fmt::format(", sentry_secret={}", secretKey);
    return header;
}

}  // namespace tarnholt::report
