// Waiting for a function with a time limit, the Go idiom of running it in a
// goroutine and selecting on its done channel against time.After: on timeout
// the goroutine is simply left to finish on its own.
#pragma once

#include <chrono>
#include <functional>

namespace tarnholt::util {

// Runs `fn` on a thread of its own and waits until it returns or `timeout`
// passes; true when the time passed first. A late `fn` keeps running and
// finishes unobserved, so it must own (or share) whatever it touches.
bool RunWithTimeout(std::function<void()> fn, std::chrono::nanoseconds timeout);

}  // namespace tarnholt::util
