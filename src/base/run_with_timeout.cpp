#include "base/run_with_timeout.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/steady_deadline.h"

namespace tarnholt::util {

namespace {

// Shared by the waiter and the thread, so whichever finishes last frees it.
struct Completion {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};

}  // namespace

bool RunWithTimeout(std::function<void()> fn, std::chrono::nanoseconds timeout) {
    auto completion = std::make_shared<Completion>();
    try {
        std::thread([completion, fn = std::move(fn)] {
            try {
                fn();
            } catch (...) {
                // Nobody is left to hear about it; the function has returned all the same.
            }
            std::lock_guard lock(completion->mu);
            completion->done = true;
            completion->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the function never ran, let alone finished in time.
        return true;
    }

    const auto deadline = SteadyDeadlineAfter(timeout);
    std::unique_lock lock(completion->mu);
    if (deadline == SteadyClock::time_point::max()) {
        completion->cv.wait(lock, [&] { return completion->done; });
        return false;
    }
    return !completion->cv.wait_until(lock, deadline, [&] { return completion->done; });
}

}  // namespace tarnholt::util
