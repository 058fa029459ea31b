// The launcher's first steps as a Windows program with a narrow main: reads
// its command line and settles its home folder as the entry does, and prints
// what it got as UTF-8, one fact a line:
//   program PATH
//   arg [ARG]      for each argument
//   home DIR
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "main/startup.h"
#include "platform/process_arguments.h"

using namespace tarnholt;

namespace {

void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    auto commandLine = startup::ParseCommandLine(platform::ProgramPath(argc, argv), args);
    line("program " + platform::ProgramPath(argc, argv));
    for (const std::string& arg : args) line("arg [" + arg + "]");
    line("home " + (commandLine.dir.empty() ? startup::getHomeDir() : commandLine.dir));
    std::fflush(stdout);
    return commandLine.parseError ? 2 : 0;
}
