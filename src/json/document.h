// Builds the nlohmann document from text the way Go's decoder reads it:
// Go's syntax errors, ill-formed UTF-8 and lone surrogates turned into
// U+FFFD, numbers out of double range kept as infinities (a mismatch for the
// member, not a failed parse), duplicate keys resolved to the last one. Built
// without recursion, since Go allows nesting 10000 deep.
#pragma once

#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tarnholt::json {

Result<nlohmann::json> parseDocument(std::string_view text);

// Maps every node of `root` (built from `text` by parseDocument) to its text.
using SpanMap = std::unordered_map<const nlohmann::json*, std::string_view>;
void indexSpans(std::string_view text, const nlohmann::json& root, SpanMap& spans);

}  // namespace tarnholt::json
