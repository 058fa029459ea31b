// Durations printed exactly as Go's time.Duration.String() prints them
// ("1.5s", "1m2.25s", "850.25ms", "1.5µs"), so logs read the same as before.
#pragma once

#include <chrono>
#include <string>

namespace tarnholt {

std::string FormatDuration(std::chrono::nanoseconds duration);

}  // namespace tarnholt
