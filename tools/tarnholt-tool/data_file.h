// The -data option: a JSON file turned into template values.
#pragma once

#include <string>

#include "base/error.h"
#include "tmpl/value.h"

namespace tarnholt::tool {

// Objects become maps, arrays lists, numbers without a fraction integers.
Result<tmpl::Value> valueFromJson(std::string_view text);
// The file's value, or nil when `path` is empty.
Result<tmpl::Value> readDataFile(const std::string& path);

}  // namespace tarnholt::tool
