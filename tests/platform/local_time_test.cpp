#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace tarnholt::platform {
namespace {

TEST(LocalTime, NowIsShownInTheLocalOffset) {
    const Time now = LocalNow();
    EXPECT_EQ(now.offset, LocalUtcOffset(now.unix_seconds));
    EXPECT_GT(now, Time::FromUnix(1600000000));
}

}  // namespace
}  // namespace tarnholt::platform
