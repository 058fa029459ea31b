// The checks Go's net/http makes before anything is sent: a usable method,
// an address that parses with a scheme the client speaks, and header fields
// that cannot break the request apart. The texts are Go's.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "hreq/transport.h"

namespace tarnholt::hreq {

// A byte allowed in an HTTP token (a method or a header name).
bool IsTokenByte(char c);

// Go's %q: the text in double quotes with quotes, backslashes and control
// bytes escaped.
std::string Quoted(std::string_view text);

// `net/http: invalid method "X"`.
Status CheckMethod(std::string_view method);
// `parse "::bad": missing protocol scheme`, `unsupported protocol scheme "ftp"`,
// "http: no Host in request URL", ...
Status CheckAddress(std::string_view url);
// `net/http: invalid header field name "X"` or `... value for "X"`; the value
// itself never appears in the text (it may be a credential).
Status CheckHeader(const HeaderMap& header);

}  // namespace tarnholt::hreq
