// Builds the nlohmann document from text the way Go's decoder reads it:
// Go's syntax errors, ill-formed UTF-8 and lone surrogates turned into
// U+FFFD, numbers out of double range kept as infinities (a mismatch for the
// member, not a failed parse), duplicate keys resolved to the last one. Built
// without recursion, since Go allows nesting 10000 deep.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tarnholt::json {

Result<nlohmann::json> parseDocument(std::string_view text);

// The text of every node of a document built by parseDocument. A sorted
// vector rather than a hash map: far fewer allocations for large documents.
class SpanIndex {
public:
    SpanIndex() = default;
    SpanIndex(std::string_view text, const nlohmann::json& root);
    std::optional<std::string_view> find(const nlohmann::json& node) const;

private:
    std::vector<std::pair<const nlohmann::json*, std::string_view>> spans_;
};

}  // namespace tarnholt::json
