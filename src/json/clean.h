// Hand-edited manifests carry comments and trailing commas that JSON does not
// allow; this turns such text into JSON without moving anything else.
#pragma once

#include <string>
#include <string_view>

namespace tarnholt::json {

// Removes // line comments and /* */ block comments outside strings (each
// comment byte becomes a space and line breaks stay, so line numbers in later
// errors still match the file) and deletes every comma that only white space
// and comments separate from a closing ] or }. An unterminated
// block comment runs to the end. Everything else is unchanged, byte for byte.
std::string StripCommentsAndTrailingCommas(std::string_view text);

}  // namespace tarnholt::json
