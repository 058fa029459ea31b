// Swapping a new build in for the running executable: checked first, written
// beside it, renamed into place, the old file restored if the last rename
// fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/client/body_chain.h"
#include "base/error.h"

namespace tarnholt::updater {

// D/.N.new and D/.N.old for the executable D/N.
std::string NewExecutablePath(const std::string& exe);
std::string OldExecutablePath(const std::string& exe);

struct SwapResult {
    std::optional<Error> err;           // the swap did not happen
    std::optional<Error> rollback_err;  // ...and the old executable is not back in place
};

// Streams `source` to D/.N.new, checks its MD5 against `expected` (raw bytes;
// a sum of another length never matches) before the executable changes, then
// renames it into place as `exe`. A `listed_size` above 0 is the most the
// source may give. On failure nothing is left beside the executable.
SwapResult ReplaceExecutable(const std::string& exe, client::ByteReader& source,
                             const std::string& expected, int64_t listed_size = 0);

// Hexadecimal digits (either case) to bytes, with Go's hex errors.
Result<std::string> DecodeHex(const std::string& hex);

}  // namespace tarnholt::updater
