/*
 * Checks that RunWithTimeout returns false when the function finishes in time and true when the
 * limit passes first, leaving the function running.
 */
#include "base/run_with_timeout.h"

#include <atomic>
#include <future>
#include <memory>

#include <gtest/gtest.h>

namespace tarnholt::util {
namespace {

using namespace std::chrono_literals;

TEST(RunWithTimeout, ReturnsFalseWhenTheFunctionFinishes) {
    std::atomic<bool> ran{false};
    EXPECT_FALSE(RunWithTimeout([&] { ran = true; }, 30s));
    EXPECT_TRUE(ran.load());
    // Adding this limit to a current clock reading would overflow, yet it must not count as a
    // timeout.
    EXPECT_FALSE(RunWithTimeout([] {}, std::chrono::nanoseconds::max()));
}

TEST(RunWithTimeout, ReturnsTrueWhenTimePassesAndLeavesTheFunctionRunning) {
    // Everything the late function touches is shared with it.
    struct Shared {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> finished;
    };
    auto shared = std::make_shared<Shared>();
    auto finished = shared->finished.get_future();

    EXPECT_TRUE(RunWithTimeout(
        [shared] {
            shared->released.wait();
            shared->finished.set_value();
        },
        20ms));
    shared->release.set_value();
    // From here the late function's own copy of the pointer has to keep the promises alive until
    // set_value returns.
    shared.reset();
    EXPECT_EQ(finished.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace tarnholt::util
