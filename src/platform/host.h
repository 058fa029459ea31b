// Facts about the machine: operating system and total memory.
// Each is learned once and kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tarnholt::platform {

// The system's name ("Windows"; "Linux" here) and its version label, one of
// "7", "8", "8.1", "10", "11" or "unknown".
std::pair<std::string, std::string> OsNameVersion();

// The system's version as the start-up log shows it: Windows' label there,
// the distribution from os-release here ("Debian GNU/Linux 12 (bookworm)"),
// "unknown" when nothing says. Not what the network is told.
std::string OsLogVersion();

// The name an os-release file gives its system: PRETTY_NAME, else NAME and
// VERSION_ID, else "unknown". Values may be quoted as in a shell.
std::string OsReleaseName(std::string_view os_release);

// Windows' label for a version number; "unknown" for anything else.
std::string WindowsVersionLabel(uint32_t major, uint32_t minor, uint32_t build);

// Total physical memory in whole megabytes; 0 when it cannot be learned.
int64_t TotalMemoryMb();

}  // namespace tarnholt::platform
