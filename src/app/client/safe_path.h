// Paths from the network that will be joined to the home directory. A path
// that is absolute, names a drive or root, or climbs above its start with
// ".." would let a delivery service write anywhere, so it is refused.
#pragma once

#include <string_view>

#include "base/error.h"
#include "model/cdn.h"

namespace tarnholt::client {

bool IsSafeRelativePath(std::string_view path);
// "unsafe path P in cdn file list" for the first offender.
Status CheckListedPath(std::string_view path);
// Every entry, and every archive member as it lands on disk.
Status CheckListedPaths(const model::CdnFileList& list);

}  // namespace tarnholt::client
