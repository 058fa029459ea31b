// Builds an nlohmann document from text the way Go's decoder reads it, for
// callers that want the whole tree (Unmarshal decodes without one): Go's
// syntax errors, ill-formed UTF-8 and lone surrogates turned into U+FFFD,
// numbers out of double range kept as infinities, duplicate keys resolved to
// the last one. Built without recursion, since Go allows nesting 10000 deep.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tarnholt::json {

Result<nlohmann::json> ParseDocument(std::string_view text);

}  // namespace tarnholt::json
