// The local time zone, the one operating-system fact the base layers need.
#pragma once

#include <cstdint>

#include "base/time.h"

namespace tarnholt::platform {

// Offset of local time from UTC, in seconds east, at the given Unix time.
int32_t LocalUtcOffset(int64_t unix_seconds);

// The current time shown in the local zone.
Time LocalNow();

}  // namespace tarnholt::platform
