// Numeric and character constants in template text, read with Go's strconv
// rules (base prefixes, underscores, octal "017") and typed as Go's template
// parser types them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnholt::tmpl {

struct NumberLiteral {
    bool is_int = false;
    bool is_uint = false;
    bool is_float = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
};

// The constant's readings as int, uint and float; on failure the text Go's
// parser reports (e.g. `integer overflow: "99999999999999999999"`).
std::expected<NumberLiteral, std::string> ParseNumberLiteral(std::string_view text);
std::expected<NumberLiteral, std::string> ParseCharLiteral(std::string_view text);

}  // namespace tarnholt::tmpl
