// Marks a file hidden where the system has such a mark (Windows' hidden
// attribute). Elsewhere a leading dot already hides it and this does nothing.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::platform {

Status HideFile(const std::string& path);

}  // namespace tarnholt::platform
