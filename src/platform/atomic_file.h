// Replacing a whole file so that a crash leaves either the old or the new one.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt::platform {

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and
// renames it over `path`. A new file gets `mode` (less the umask); an existing
// file keeps its permission bits.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0666);

}  // namespace tarnholt::platform
