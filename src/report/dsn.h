// The reporting address: "{scheme}://{public}[:{secret}]@{host}[:{port}]{path}/{project}".
// The secret is old-style and optional; it is sent only in the auth header and
// never appears in a log line or an envelope.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt::report {

struct ParsedDsn {
    std::string scheme;  // "http" or "https"
    std::string public_key;
    std::string secret_key;   // "" when the DSN has none
    std::string host;         // with ":port" when one was given
    std::string path_prefix;  // "" or "/some/prefix", without a trailing slash
    std::string project_id;

    // "{scheme}://{host}{path}/api/{project}/envelope/"
    std::string EnvelopeUrl() const;
    // The DSN without its secret: safe for log lines and envelope headers.
    std::string PublicText() const;
    // The X-Sentry-Auth value; `client` is "name/version".
    std::string AuthHeader(std::string_view client) const;
};

// Errors never quote the text: it may hold the secret.
Result<ParsedDsn> ParseDsn(std::string_view text);

}  // namespace tarnholt::report
