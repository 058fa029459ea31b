// The single command-line string Windows hands a new process, built so that
// the C runtime's parser gives back exactly the arguments we meant (Go's
// syscall.EscapeArg rules).
#pragma once

#include <string>
#include <vector>

namespace tarnholt::platform {

std::string EscapeWindowsArg(const std::string& arg);
// The program then each argument, escaped and joined by single blanks.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace tarnholt::platform
