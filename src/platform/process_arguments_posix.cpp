/*
 * Passes argv on unconverted, taking its bytes to be UTF-8 already; a null or empty vector gives
 * empty results.
 */
#include "platform/process_arguments.h"

namespace tarnholt::platform {

std::vector<std::string> ProcessArguments(int argc, char** argv) {
    if (argc < 1 || !argv) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramPath(int argc, char** argv) {
    return argc >= 1 && argv && argv[0] ? argv[0] : "";
}

}  // namespace tarnholt::platform
