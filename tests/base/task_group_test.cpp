/*
 * Exercises TaskGroup: its concurrency limit, the way errors and a parent context end the group,
 * and how it waits for tasks. Tasks are started with Go and return a Status, and Wait then yields
 * the first failure. Promises, atomics and the group's context let the tests hold tasks at known
 * points, with a long timeout as a bound so that most failures show up as errors and not as a
 * hang.
 */
#include "base/task_group.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

TEST(TaskGroup, NeverRunsMoreThanTheLimit) {
    for (int limit : {1, 3}) {
        TaskGroup group(Context::Background(), limit);
        std::atomic<int> running{0}, peak{0}, done{0};
        for (int i = 0; i < 12; ++i) {
            group.Go([&]() -> Status {
                int now = ++running;
                int seen = peak.load();
                // Raises peak to now unless another task has already stored more. A failed
                // exchange reloads seen, so with now at 2 and peak raised to 3 meanwhile, the loop
                // ends without lowering it.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(2ms);
                --running;
                ++done;
                return {};
            });
        }
        EXPECT_TRUE(group.Wait());
        EXPECT_EQ(done.load(), 12);
        EXPECT_GE(peak.load(), 1);
        EXPECT_LE(peak.load(), limit) << "limit " << limit;
    }
}

TEST(TaskGroup, GoBlocksWhileTheLimitIsReached) {
    TaskGroup group(Context::Background(), 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 2; ++i)
        group.Go([released]() -> Status {
            released.wait();
            return {};
        });

    std::atomic<bool> third_started{false};
    // Go is expected to block its caller here, so it is called from another thread and the test
    // can go on to release the two held tasks.
    auto third = std::async(std::launch::async, [&] {
        group.Go([&]() -> Status {
            third_started = true;
            return {};
        });
    });
    EXPECT_EQ(third.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(third_started.load());
    release.set_value();
    // The future becomes ready once Go has returned, which makes it certain that the third task
    // belongs to the group before Wait is called.
    ASSERT_EQ(third.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(group.Wait());
    EXPECT_TRUE(third_started.load());
}

TEST(TaskGroup, FirstErrorCancelsTheOthersAndIsReturned) {
    // Limit 0 lets all four tasks run together. With a limit of 3 the waiting tasks would fill the
    // group, and the Go that starts the failing one would block.
    TaskGroup group(Context::Background(), 0);
    const ContextPtr ctx = group.Context();
    std::atomic<int> saw_cancel{0};
    // These fail too, but only after the group was cancelled by "boom".
    for (int i = 0; i < 3; ++i) {
        group.Go([&saw_cancel, ctx, i]() -> Status {
            if (!ctx->WaitFor(kPatience)) return Fail("never cancelled");
            ++saw_cancel;
            return Fail(Wrapf(*ctx->Err(), "worker {}: {}", i));
        });
    }
    group.Go([]() -> Status { return Fail("boom"); });

    Status status = group.Wait();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message(), "boom");
    EXPECT_EQ(saw_cancel.load(), 3);
    ASSERT_TRUE(ctx->Err());
    EXPECT_EQ(ctx->Err()->Message(), "context canceled");
    // Wait keeps answering the same.
    EXPECT_EQ(group.Wait().error().Message(), "boom");
}

TEST(TaskGroup, ParentEndingEndsTheGroupContext) {
    auto parent = WithTimeout(Context::Background(), 10ms);
    TaskGroup group(parent.ctx, 4);
    group.Go([ctx = group.Context()]() -> Status {
        if (!ctx->WaitFor(kPatience)) return Fail("never ended");
        return Fail(*ctx->Err());
    });
    Status status = group.Wait();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(ErrorKind::kDeadlineExceeded));
}

TEST(TaskGroup, NestedTasksExceptionsAndDestructorWait) {
    std::atomic<int> ran{0};
    {
        TaskGroup group(Context::Background(), 2);
        // The outer task holds one slot while it calls Go, so the limit of 2 leaves room for the
        // inner one.
        group.Go([&]() -> Status {
            // A task may start more; Wait covers them too.
            group.Go([&]() -> Status {
                std::this_thread::sleep_for(5ms);
                ++ran;
                return {};
            });
            ++ran;
            return {};
        });
        EXPECT_TRUE(group.Wait());
        EXPECT_EQ(ran.load(), 2);
        EXPECT_TRUE(group.Context()->Done());  // as errgroup: Wait ends the context

        TaskGroup throwing(Context::Background(), 0);
        // An exception must not escape the task's thread, so the group turns it into a Status that
        // carries the exception's text.
        throwing.Go([]() -> Status { throw std::runtime_error("disk on fire"); });
        Status status = throwing.Wait();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().Message(), "task failed: disk on fire");

        // Left to the destructor to wait for.
        TaskGroup unwaited(Context::Background(), 0);
        unwaited.Go([&]() -> Status {
            std::this_thread::sleep_for(10ms);
            ++ran;
            return {};
        });
    }
    // The inner scope has ended, so the third increment shows that the destructor waited. The
    // counter is declared outside that scope because tasks still use it during destruction.
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
}  // namespace tarnholt
