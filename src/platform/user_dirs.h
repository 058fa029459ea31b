// Per-user folders that belong to the operating system, not to the launcher home.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::platform {

// The folder for small per-user files of the launcher outside its home (the
// protection key, the stored machine identifier), created with mode 0700.
Result<std::string> UserConfigDir();

// The base folder for the default launcher home when the Windows variables are
// not set; empty when the system has none.
std::string DefaultDataDir();

// Folder of the running executable; empty when it cannot be learned.
std::string ExecutableDir();

}  // namespace tarnholt::platform
