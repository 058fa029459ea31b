// Path patterns (see pattern.h) and the files below a directory they match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "glob/pattern.h"

namespace tarnholt::glob {

// Regular files below baseDir (UTF-8), also through symlinked directories,
// whose "/"-separated relative path matches `pattern`, sorted. A missing
// baseDir or an unreadable directory below it lists nothing; only an invalid
// pattern fails.
Result<std::vector<std::string>> ListFiles(const std::string& baseDir, std::string_view pattern);

}  // namespace tarnholt::glob
