/*
 * Asks isatty about the descriptor beneath a C stream.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace tarnholt::platform {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

}  // namespace tarnholt::platform
