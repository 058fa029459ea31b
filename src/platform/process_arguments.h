// The command line the process was started with, as UTF-8. On Windows the
// arguments main receives are in the local code page, which cannot hold every
// name (a Cyrillic folder in a Western code page arrives as "?"), so the
// Windows body reads the wide command line instead and ignores argc/argv.
#pragma once

#include <string>
#include <vector>

namespace tarnholt::platform {

// The arguments after the program, each as one UTF-8 string.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The program as the command line names it (argv[0]), UTF-8; empty when the
// command line names none.
std::string ProgramPath(int argc, char** argv);

}  // namespace tarnholt::platform
