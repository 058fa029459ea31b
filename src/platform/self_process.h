// Facts about the running process itself: where its executable lives, who
// started it, and its environment.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace tarnholt::platform {

// The executable's path as the process was started from it (UTF-8). Learned
// before main runs, so a later rename of the file (a self-update) does not
// change it.
Result<std::string> ExecutablePath();

// The parent's process id; 1 (or another reaper) once the parent has ended.
int ParentPid();

// The variable's value; nullopt when it is not set.
std::optional<std::string> GetEnv(const std::string& name);
void UnsetEnv(const std::string& name);

}  // namespace tarnholt::platform
