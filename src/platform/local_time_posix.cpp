/*
 * Reads the offset, daylight saving included, from the C library's broken-down local time; a
 * failed conversion counts as UTC.
 */
#include <time.h>

#include "platform/local_time.h"

namespace tarnholt::platform {

int32_t LocalUtcOffset(int64_t unix_seconds) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace tarnholt::platform
