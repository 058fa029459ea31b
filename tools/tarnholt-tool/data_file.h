// The -data option: a JSON file turned into template values.
#pragma once

#include <string>

#include "base/error.h"
#include "tmpl/value.h"

namespace tarnholt::tool {

// Objects become maps, arrays lists, numbers without a fraction integers.
Result<tmpl::Value> ValueFromJson(std::string_view text);
// The file's value, or nil when `path` is empty.
Result<tmpl::Value> ReadDataFile(const std::string& path);

}  // namespace tarnholt::tool
