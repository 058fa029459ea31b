// Path patterns in the dialect of Go's doublestar v4: "/" is the only
// separator, "**" as a whole element spans elements, braces may span "/".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tarnholt::glob {

// True when `path` as a whole matches `pattern`; an invalid pattern matches nothing.
bool Match(std::string_view pattern, std::string_view path);

// False for an unclosed class or brace group or a trailing lone backslash.
bool ValidatePattern(std::string_view pattern);

// {base directory, remaining pattern}: cut at the last "/" before the first
// unescaped "*", "?", "[" or "{"; base is "." when there is no such "/".
std::pair<std::string, std::string> SplitPattern(std::string_view pattern);

// Regular files below baseDir (UTF-8) whose "/"-separated relative path
// matches `pattern`, sorted. A missing baseDir gives an empty list.
Result<std::vector<std::string>> ListFiles(const std::string& baseDir, std::string_view pattern);

}  // namespace tarnholt::glob
