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

void Line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    auto command_line = startup::ParseCommandLine(platform::ProgramPath(argc, argv), args);
    Line("program " + platform::ProgramPath(argc, argv));
    for (const std::string& arg : args) Line("arg [" + arg + "]");
    Line("home " + (command_line.dir.empty() ? startup::GetHomeDir() : command_line.dir));
    std::fflush(stdout);
    return command_line.parse_error ? 2 : 0;
}
