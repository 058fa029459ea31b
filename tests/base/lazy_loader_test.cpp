/*
 * Checks a loader that runs its function on first use and hands the stored outcome, value or
 * error, to later callers until Reset. The load functions count their runs, so the tests can tell
 * a shared result from a repeated load.
 */
#include "base/lazy_loader.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tarnholt::util {
namespace {

using namespace std::chrono_literals;

TEST(LazyLoader, LoadsOnceForConcurrentCallersAndAgainAfterReset) {
    std::atomic<int> loads{0};
    LazyLoader<std::string> loader([&]() -> Result<std::string> {
        // The number goes into the result, so each caller shows which load it was served by.
        int n = ++loads;
        std::this_thread::sleep_for(10ms);  // keep the first load in flight while others arrive
        return "load " + std::to_string(n);
    });

    auto call_concurrently = [&] {
        // Threads spin on this flag until all eight have been launched, which makes their calls
        // overlap instead of running one after another.
        std::atomic<bool> go{false};
        std::vector<std::future<Result<std::string>>> results;
        for (int i = 0; i < 8; ++i)
            results.push_back(std::async(std::launch::async, [&] {
                while (!go.load()) std::this_thread::yield();
                return loader.Value();
            }));
        go = true;
        std::vector<std::string> values;
        for (auto& r : results) {
            auto v = r.get();
            values.push_back(v ? *v : v.error().Message());
        }
        return values;
    };

    EXPECT_EQ(call_concurrently(), std::vector<std::string>(8, "load 1"));
    EXPECT_EQ(*loader.Value(), "load 1");
    EXPECT_EQ(loads.load(), 1);

    loader.Reset();
    EXPECT_EQ(call_concurrently(), std::vector<std::string>(8, "load 2"));
    EXPECT_EQ(loads.load(), 2);
}

TEST(LazyLoader, KeepsErrorsUntilReset) {
    int loads = 0;
    LazyLoader<int> loader([&]() -> Result<int> {
        // Only the first load fails. Had the error not been kept, the second call would return 42.
        if (++loads == 1) return Fail("offline", ErrorKind::kIo);
        return 42;
    });
    for (int i = 0; i < 2; ++i) {
        auto v = loader.Value();
        ASSERT_FALSE(v);
        EXPECT_TRUE(v.error().Is(ErrorKind::kIo));
    }
    EXPECT_EQ(loads, 1);
    loader.Reset();
    EXPECT_EQ(loader.Value().value_or(-1), 42);
    EXPECT_EQ(loads, 2);
}

TEST(LazyLoader, ResetDuringALoadStartsAFreshOne) {
    std::atomic<int> loads{0};
    std::promise<void> first_started, release_first;
    auto released = release_first.get_future().share();
    LazyLoader<int> loader([&]() -> Result<int> {
        int n = ++loads;
        if (n == 1) {
            // This signal guarantees that load 1 is running before Reset is called. The load then
            // blocks until the test lets it go.
            first_started.set_value();
            released.wait();
        }
        return n;
    });

    auto in_flight = std::async(std::launch::async, [&] { return loader.Value(); });
    first_started.get_future().wait();
    // Load 1 is released only after the next Value has returned, so a Value that waited for it
    // would hang here.
    loader.Reset();
    // Not held up by the load in flight, and not mixed up with it.
    EXPECT_EQ(loader.Value().value_or(-1), 2);
    release_first.set_value();
    // The early caller still gets its own result, 1, but that late finish must not replace the
    // newer stored 2.
    EXPECT_EQ(in_flight.get().value_or(-1), 1);
    EXPECT_EQ(loader.Value().value_or(-1), 2);
    EXPECT_EQ(loads.load(), 2);
}

}  // namespace
}  // namespace tarnholt::util
