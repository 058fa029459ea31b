#include <time.h>

#include "platform/local_time.h"

namespace tarnholt::platform {

int32_t LocalUtcOffset(int64_t unixSeconds) {
    __time64_t t = unixSeconds;
    struct tm local {};
    if (_localtime64_s(&local, &t) != 0) return 0;
    // Read the local wall clock back as if it were UTC: the difference is the offset.
    __time64_t asUtc = _mkgmtime64(&local);
    if (asUtc == -1) return 0;
    return static_cast<int32_t>(asUtc - t);
}

}  // namespace tarnholt::platform
