/*
 * Takes the offset for the very instant shown, so daylight saving time is respected.
 */
#include "platform/local_time.h"

namespace tarnholt::platform {

Time LocalNow() {
    const Time utc = Time::NowUtc();
    return utc.InOffset(LocalUtcOffset(utc.unix_seconds));
}

}  // namespace tarnholt::platform
