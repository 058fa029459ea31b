// The functions launch recipes may call besides the engine's built-ins.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl/value.h"

namespace tarnholt::client {

// path, join, pathlist, ifecho, switch (answers from `switches`), b64enc, b64dec.
tmpl::FuncMap LauncherFuncs(std::map<std::string, bool> switches);

// Go's filepath.Join with this system's separator: empty parts skipped, the
// result cleaned, "" when every part is empty.
std::string JoinPath(const std::vector<std::string>& parts);
// Go's filepath.Clean for separator `sep` ('\\' also accepts '/' and keeps a drive).
std::string CleanPath(std::string_view path, char sep);

}  // namespace tarnholt::client
