// Shows a folder in the system's file browser.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::platform {

// Asks the desktop to open `path` (UTF-8) and returns once the request is
// handed over; the browser's own fate is not waited for.
Status OpenFolder(const std::string& path);

}  // namespace tarnholt::platform
