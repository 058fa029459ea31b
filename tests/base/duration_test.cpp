/*
 * Checks the text form of durations against a table running from single nanoseconds to both ends
 * of the 64-bit range.
 */
#include "base/duration.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// What Go's time.Duration.String() prints for the same values.
TEST(FormatDuration, MatchesGo) {
    // Below one second a single unit with a fraction is used, and trailing zeros go: 850250us
    // gives 850.25ms. From one second up, lower units are kept even when zero, as in 1h0m0s. The
    // smallest value has no positive counterpart in int64_t, so simply negating it would overflow.
    const struct {
        nanoseconds d;
        const char* go;
    } cases[] = {
        {0ns, "0s"},
        {1ns, "1ns"},
        {999ns, "999ns"},
        {1000ns, "1\u00b5s"},
        {1100ns, "1.1\u00b5s"},
        {1500ns, "1.5\u00b5s"},
        {2200us, "2.2ms"},
        {850250us, "850.25ms"},
        {1ms, "1ms"},
        {999999999ns, "999.999999ms"},
        {1s, "1s"},
        {1500ms, "1.5s"},
        {3300ms, "3.3s"},
        {59s + 999999999ns, "59.999999999s"},
        {60s, "1m0s"},
        {62250ms, "1m2.25s"},
        {4min + 5s, "4m5s"},
        {4min + 5001ms, "4m5.001s"},
        {8min + 1ns, "8m0.000000001s"},
        {1h, "1h0m0s"},
        {2h, "2h0m0s"},
        {5h + 6min + 7001ms, "5h6m7.001s"},
        {1h + 2min + 3s + 4ns, "1h2m3.000000004s"},
        {-1ns, "-1ns"},
        {-1500ns, "-1.5\u00b5s"},
        {-(1h + 30min), "-1h30m0s"},
        {nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
        {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
    };
    // The raw count identifies the failing row.
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.go) << c.d.count() << "ns";
}

}  // namespace
}  // namespace tarnholt
