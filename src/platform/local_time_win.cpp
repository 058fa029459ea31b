#include <time.h>

#include "platform/local_time.h"

namespace tarnholt::platform {

int32_t LocalUtcOffset(int64_t unix_seconds) {
    __time64_t t = unix_seconds;
    struct tm local {};
    if (_localtime64_s(&local, &t) != 0) return 0;
    // Read the local wall clock back as if it were UTC: the difference is the offset.
    __time64_t as_utc = _mkgmtime64(&local);
    if (as_utc == -1) return 0;
    return static_cast<int32_t>(as_utc - t);
}

}  // namespace tarnholt::platform
