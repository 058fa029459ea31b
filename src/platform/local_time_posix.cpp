#include <time.h>

#include "platform/local_time.h"

namespace tarnholt::platform {

int32_t LocalUtcOffset(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace tarnholt::platform
