// Ending a process that runs without a window (the loopback front) on the
// system's polite stop requests.
#pragma once

#include <functional>

namespace tarnholt::platform {

// Calls `on_stop` once, on a thread of its own, when the process is asked to
// stop (SIGINT or SIGTERM). Call before any other thread starts, so that every
// thread leaves those signals to this one.
void OnStopRequest(std::function<void()> on_stop);

}  // namespace tarnholt::platform
