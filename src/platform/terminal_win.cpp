/*
 * Asks the C runtime whether a stream's descriptor is a character device.
 */
#include <io.h>

#include "platform/terminal.h"

namespace tarnholt::platform {

bool IsTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

}  // namespace tarnholt::platform
