// Publishing (libzip, POSIX file modes) is an operator's job on Linux.
#include <cstdio>

#include "commands.h"

namespace tarnholt::tool {

int RunPublish(const Args&) {
    std::fputs("publish is part of the Linux build of tarnholt-tool only\n", stderr);
    return 2;
}

}  // namespace tarnholt::tool
