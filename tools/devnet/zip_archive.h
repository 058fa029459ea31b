// ZIP archives built in memory (libzip), byte for byte the same on every run:
// a file the network republishes at each start keeps its MD5, so the launcher
// does not fetch it again.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt::devnet {

struct ZipMember {
    std::string name;  // "/" between elements; ending in "/" makes a folder
    std::string data;
    unsigned mode = 0;  // Unix permission bits (0755 for a program); 0: the default
};

Result<std::string> BuildZip(const std::vector<ZipMember>& members);

}  // namespace tarnholt::devnet
