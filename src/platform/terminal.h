// Whether a standard stream is an interactive terminal (for live progress lines).
#pragma once

#include <cstdio>

namespace tarnholt::platform {

bool IsTerminal(std::FILE* stream);

}  // namespace tarnholt::platform
