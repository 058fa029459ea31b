// Path patterns (see pattern.h) and the files below a directory they match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "glob/pattern.h"

namespace tarnholt::glob {

// Regular files below base_dir (UTF-8), also through symlinked directories,
// whose "/"-separated relative path matches `pattern`, sorted. A missing
// base_dir or an unreadable directory below it lists nothing; only an invalid
// pattern fails.
Result<std::vector<std::string>> ListFiles(const std::string& base_dir, std::string_view pattern);

}  // namespace tarnholt::glob
