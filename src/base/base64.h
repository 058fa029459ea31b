// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding required),
// with Go's decoder error text.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt {

std::string Base64Encode(std::string_view bytes);
// Fails with "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace tarnholt
