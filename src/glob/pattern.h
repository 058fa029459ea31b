// Path patterns in the dialect of Go's doublestar v4: "/" is the only
// separator, "**" as a whole element spans elements, braces may span "/".
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tarnholt::glob {

// True when `path` as a whole matches `pattern`; an invalid pattern matches
// nothing. A path that ends where the pattern goes on with "/**", "**/" or
// "/**/" matches too ("a/**" matches "a"): it may name that directory.
bool Match(std::string_view pattern, std::string_view path);

// False for an unclosed or empty class, an unclosed brace group, a "}" that
// closes no group, or a trailing lone backslash.
bool ValidatePattern(std::string_view pattern);

// {base directory, remaining pattern}: cut at the last "/" before the first
// unescaped "*", "?", "[" or "{"; base is "." when there is no such "/", "/"
// when that "/" is the first character. The base keeps its backslashes.
std::pair<std::string, std::string> SplitPattern(std::string_view pattern);

}  // namespace tarnholt::glob
