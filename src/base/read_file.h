// Reading a whole file, with a missing file told apart (ErrorKind::NotFound).
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt {

Result<std::string> ReadWholeFile(const std::string& utf8Path);

}  // namespace tarnholt
