// Checksums of files on disk, compared with the delivery service's lists.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace tarnholt::client {

// MD5 of the file at `fullPath` (UTF-8) as 32 lower-case hex digits. A
// missing file gives "" and no error. When `ctx` ends midway the hashing
// stops within one read and fails with the context's cause.
Result<std::string> HashFile(const std::string& full_path, const ContextPtr& ctx = nullptr);

}  // namespace tarnholt::client
