// The local time zone, the one operating-system fact the base layers need.
#pragma once

#include <cstdint>

namespace tarnholt::platform {

// Offset of local time from UTC, in seconds east, at the given Unix time.
int32_t LocalUtcOffset(int64_t unixSeconds);

}  // namespace tarnholt::platform
