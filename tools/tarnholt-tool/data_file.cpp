/*
 * Turns JSON text into the tree of values that templates read. Text is parsed into a document
 * first, then Convert walks it from the root and builds each container from its converted
 * children. A read or parse failure leaves through the Result, so conversion only sees a complete
 * document.
 */
#include "data_file.h"

#include <cmath>

#include "base/read_file.h"
#include "json/document.h"

namespace tarnholt::tool {

namespace {

// Documents nest at most as deep as the JSON reader allows; recursion here is
// bounded by that and by the operator's own file.
tmpl::Value Convert(const nlohmann::json& node) {
    switch (node.type()) {
        case nlohmann::json::value_t::object: {
            tmpl::Map map;
            for (const auto& [key, value] : node.items()) map.emplace(key, Convert(value));
            return tmpl::Value(std::move(map));
        }
        case nlohmann::json::value_t::array: {
            tmpl::List list;
            for (const auto& value : node) list.push_back(Convert(value));
            return tmpl::Value(std::move(list));
        }
        case nlohmann::json::value_t::string: return tmpl::Value(node.get<std::string>());
        case nlohmann::json::value_t::boolean: return tmpl::Value(node.get<bool>());
        case nlohmann::json::value_t::number_integer: return tmpl::Value(node.get<int64_t>());
        // A signed template integer holds values up to 9223372036854775807; 9223372036854775808
        // and above become doubles, which may round.
        case nlohmann::json::value_t::number_unsigned: {
            const auto u = node.get<uint64_t>();
            if (u <= static_cast<uint64_t>(INT64_MAX)) return tmpl::Value(static_cast<int64_t>(u));
            return tmpl::Value(static_cast<double>(u));
        }
        case nlohmann::json::value_t::number_float: {
            const double d = node.get<double>();
            // 3.0 and 1e3 become the integers 3 and 1000, while 2.5 stays a double. The bound lies
            // just under the int64_t limit, because casting a larger double would be undefined.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return tmpl::Value(static_cast<int64_t>(d));
            return tmpl::Value(d);
        }
        // JSON null ends here as a default-constructed value.
        default: return tmpl::Value();
    }
}

}  // namespace

Result<tmpl::Value> ValueFromJson(std::string_view text) {
    TARNHOLT_ASSIGN_OR_RETURN(auto doc, json::ParseDocument(text));
    return Convert(doc);
}

Result<tmpl::Value> ReadDataFile(const std::string& path) {
    if (path.empty()) return tmpl::Value();
    TARNHOLT_ASSIGN_OR_RETURN(auto text, ReadWholeFile(path));
    TARNHOLT_ASSIGN_OR_RETURN(auto value, ValueFromJson(text), "read {}: {}", path);
    return value;
}

}  // namespace tarnholt::tool
