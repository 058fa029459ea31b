// Scalar literals of a syntax-checked text read the way Go's decoder reads
// them: strings with ill-formed UTF-8 and lone surrogates turned into U+FFFD,
// numbers by the rules of strconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnholt::json::detail {

// Whether a string literal's body (between the quotes) decodes to itself:
// no escape and well-formed UTF-8.
bool IsPlainString(std::string_view body);

// Appends the decoded body of a string literal to `out`.
void AppendUnquoted(std::string& out, std::string_view body);

// A number literal as Go's strconv.ParseInt / ParseUint read it: only an
// integer literal in the type's range (no fraction, no exponent, no "-0" for
// unsigned), else nullopt.
std::optional<std::int64_t> ParseSigned(std::string_view literal);
std::optional<std::uint64_t> ParseUnsigned(std::string_view literal);

// A number literal as Go's strconv.ParseFloat reads it for 64 or 32 bits:
// rounded once to the type; too small becomes a signed zero, too large is
// nullopt.
std::optional<double> ParseDouble(std::string_view literal);
std::optional<float> ParseFloat(std::string_view literal);

}  // namespace tarnholt::json::detail
