// Turning "wait this long" into a steady-clock deadline without overflow:
// callers pass huge durations to mean "no limit", and now() + max overflows.
#pragma once

#include <chrono>

namespace tarnholt {

using SteadyClock = std::chrono::steady_clock;

// now + timeout, saturated at time_point::max(); a negative timeout is "now".
inline SteadyClock::time_point SteadyDeadlineAfter(std::chrono::nanoseconds timeout) {
    const auto now = SteadyClock::now();
    if (timeout <= std::chrono::nanoseconds::zero()) return now;
    const auto room = SteadyClock::time_point::max() - now;
    if (timeout >= room) return SteadyClock::time_point::max();
    return now + std::chrono::duration_cast<SteadyClock::duration>(timeout);
}

}  // namespace tarnholt
