// Reading a whole file, with a missing file told apart (ErrorKind::kNotFound).
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt {

Result<std::string> ReadWholeFile(const std::string& utf8_path);

}  // namespace tarnholt
