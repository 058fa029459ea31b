// A file's size and modification time in one look at the file system: the
// snapshot cache asks this of every listed file on every start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace tarnholt::platform {

struct FileStat {
    bool regular = false;
    int64_t size = 0;  // 0 for anything but a regular file
    int64_t modified_unix_nanos = 0;
    // Its owner may run it; always false where files carry no run bits.
    bool executable = false;
};

// nullopt when nothing is at `path` (or a folder on the way is a file);
// other failures read "stat PATH: TEXT".
Result<std::optional<FileStat>> StatFile(const std::string& path);

// Lets whoever may read the file run it too (the run bits beside the read
// bits); nothing to do where files carry no run bits.
Status AllowRunning(const std::string& path);

}  // namespace tarnholt::platform
