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
        int n = ++loads;
        std::this_thread::sleep_for(10ms);  // keep the first load in flight while others arrive
        return "load " + std::to_string(n);
    });

    auto callConcurrently = [&] {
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
            values.push_back(v ? *v : v.error().message());
        }
        return values;
    };

    EXPECT_EQ(callConcurrently(), std::vector<std::string>(8, "load 1"));
    EXPECT_EQ(*loader.Value(), "load 1");
    EXPECT_EQ(loads.load(), 1);

    loader.Reset();
    EXPECT_EQ(callConcurrently(), std::vector<std::string>(8, "load 2"));
    EXPECT_EQ(loads.load(), 2);
}

TEST(LazyLoader, KeepsErrorsUntilReset) {
    int loads = 0;
    LazyLoader<int> loader([&]() -> Result<int> {
        if (++loads == 1) return Fail("offline", ErrorKind::Io);
        return 42;
    });
    for (int i = 0; i < 2; ++i) {
        auto v = loader.Value();
        ASSERT_FALSE(v);
        EXPECT_TRUE(v.error().Is(ErrorKind::Io));
    }
    EXPECT_EQ(loads, 1);
    loader.Reset();
    EXPECT_EQ(loader.Value().value_or(-1), 42);
    EXPECT_EQ(loads, 2);
}

TEST(LazyLoader, ResetDuringALoadStartsAFreshOne) {
    std::atomic<int> loads{0};
    std::promise<void> firstStarted, releaseFirst;
    auto released = releaseFirst.get_future().share();
    LazyLoader<int> loader([&]() -> Result<int> {
        int n = ++loads;
        if (n == 1) {
            firstStarted.set_value();
            released.wait();
        }
        return n;
    });

    auto inFlight = std::async(std::launch::async, [&] { return loader.Value(); });
    firstStarted.get_future().wait();
    loader.Reset();
    // Not held up by the load in flight, and not mixed up with it.
    EXPECT_EQ(loader.Value().value_or(-1), 2);
    releaseFirst.set_value();
    EXPECT_EQ(inFlight.get().value_or(-1), 1);
    EXPECT_EQ(loader.Value().value_or(-1), 2);
    EXPECT_EQ(loads.load(), 2);
}

}  // namespace
}  // namespace tarnholt::util
