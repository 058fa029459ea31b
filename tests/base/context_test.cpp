#include "base/context.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

// Generous: only reached when something is broken.
constexpr auto kPatience = 30s;

std::string ErrText(const ContextPtr& ctx) {
    auto err = ctx->Err();
    return err ? err->Message() : "<running>";
}

TEST(Context, EndingAParentEndsItsSubtreeOnly) {
    auto root = WithCancel(Context::Background());
    auto child = WithCancel(root.ctx);
    auto grandchild = WithTimeout(child.ctx, 1h);
    auto sibling = WithCancel(root.ctx);

    EXPECT_FALSE(Context::Background()->Deadline());
    EXPECT_FALSE(child.ctx->Deadline());
    EXPECT_TRUE(grandchild.ctx->Deadline());

    child.cancel();
    EXPECT_TRUE(child.ctx->Done());
    EXPECT_TRUE(grandchild.ctx->Done());
    EXPECT_EQ(ErrText(grandchild.ctx), "context canceled");
    EXPECT_TRUE(grandchild.ctx->Err()->Is(ErrorKind::kCancelled));
    EXPECT_FALSE(root.ctx->Done());
    EXPECT_FALSE(sibling.ctx->Done());

    root.cancel();
    EXPECT_TRUE(sibling.ctx->Done());
    // A context made from an ended parent starts ended, with the parent's cause.
    auto late = WithTimeout(root.ctx, 1h);
    EXPECT_EQ(ErrText(late.ctx), "context canceled");
    EXPECT_FALSE(Context::Background()->Done());
}

TEST(Context, DeadlineFiresWithNobodyPollingAndRunsCallbacks) {
    auto parent = WithTimeout(Context::Background(), 20ms);
    auto child = WithTimeout(parent.ctx, 1h);  // the parent's deadline is earlier
    EXPECT_EQ(child.ctx->Deadline(), parent.ctx->Deadline());

    std::promise<void> parent_fired, child_fired;
    parent.ctx->AfterDone([&] { parent_fired.set_value(); });
    child.ctx->AfterDone([&] { child_fired.set_value(); });

    ASSERT_EQ(parent_fired.get_future().wait_for(kPatience), std::future_status::ready);
    ASSERT_EQ(child_fired.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(ErrText(parent.ctx), "context deadline exceeded");
    EXPECT_EQ(ErrText(child.ctx), "context deadline exceeded");
    EXPECT_TRUE(child.ctx->Err()->Is(ErrorKind::kDeadlineExceeded));

    // A deadline already past ends the context before it is handed out.
    auto past = WithDeadline(Context::Background(), SteadyClock::now() - 1s);
    EXPECT_EQ(ErrText(past.ctx), "context deadline exceeded");
    auto zero = WithTimeout(Context::Background(), 0ns);
    EXPECT_EQ(ErrText(zero.ctx), "context deadline exceeded");
}

TEST(Context, FirstCauseWins) {
    // Expired first: cancelling afterwards keeps the deadline cause, also in children.
    auto expired = WithTimeout(Context::Background(), 1ms);
    auto child = WithCancel(expired.ctx);
    ASSERT_TRUE(child.ctx->WaitFor(kPatience));
    expired.cancel();
    child.cancel();
    EXPECT_EQ(ErrText(expired.ctx), "context deadline exceeded");
    EXPECT_EQ(ErrText(child.ctx), "context deadline exceeded");

    // Cancelled before the deadline: the deadline passing later changes
    // nothing. A twin with the same deadline tells when the timer has passed it.
    const auto deadline = SteadyClock::now() + 200ms;
    auto cancelled = WithDeadline(Context::Background(), deadline);
    auto twin = WithDeadline(Context::Background(), deadline);
    cancelled.cancel();
    if (SteadyClock::now() >= deadline) GTEST_SKIP() << "machine too slow to cancel in time";
    ASSERT_TRUE(twin.ctx->WaitFor(kPatience));
    EXPECT_EQ(ErrText(cancelled.ctx), "context canceled");
}

TEST(Context, WaitReturnsWhenEndedOrTimePassed) {
    auto c = WithCancel(Context::Background());
    EXPECT_FALSE(c.ctx->WaitFor(5ms));
    EXPECT_FALSE(c.ctx->WaitUntil(SteadyClock::now() - 1s));
    EXPECT_FALSE(c.ctx->Err());

    std::thread canceller([&] { c.cancel(); });
    c.ctx->Wait();
    EXPECT_TRUE(c.ctx->WaitFor(std::chrono::nanoseconds::max()));
    EXPECT_TRUE(c.ctx->WaitUntil(SteadyClock::now() - 1s));
    canceller.join();
}

TEST(Context, AfterDoneRegistrationStops) {
    auto c = WithCancel(Context::Background());
    int stopped_calls = 0, kept_calls = 0;
    auto stopped = c.ctx->AfterDone([&] { ++stopped_calls; });
    c.ctx->AfterDone([&] { ++kept_calls; });
    EXPECT_TRUE(stopped.Stop());
    EXPECT_FALSE(stopped.Stop());
    c.cancel();
    c.cancel();
    EXPECT_EQ(stopped_calls, 0);
    EXPECT_EQ(kept_calls, 1);

    // Registered after the end: runs at once, on the registering thread.
    std::thread::id ran_on;
    auto late = c.ctx->AfterDone([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(late.Stop());

    // Background never ends: the callback is pending until stopped, once.
    bool ran = false;
    auto forever = Context::Background()->AfterDone([&] { ran = true; });
    EXPECT_TRUE(forever.Stop());
    EXPECT_FALSE(forever.Stop());
    EXPECT_FALSE(ran);
}

TEST(Context, CallbacksMayCancelAndRegisterWithoutDeadlock) {
    auto a = WithCancel(Context::Background());
    auto b = WithCancel(Context::Background());
    auto c = WithCancel(Context::Background());
    std::vector<std::string> order;

    // a -> b -> a is a cycle; c's callback is removed by one of a's.
    auto c_registration = c.ctx->AfterDone([&] { order.push_back("c"); });
    a.ctx->AfterDone([&] {
        order.push_back("a1");
        b.cancel();
    });
    b.ctx->AfterDone([&] {
        order.push_back("b");
        a.cancel();
        a.ctx->AfterDone([&] { order.push_back("a-late"); });
    });
    a.ctx->AfterDone([&] {
        order.push_back("a2");
        EXPECT_TRUE(c_registration.Stop());
        auto child = WithCancel(a.ctx);
        EXPECT_TRUE(child.ctx->Done());
        c.cancel();
    });

    std::thread t([&] { a.cancel(); });
    t.join();
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b", "a-late", "a2"}));
    EXPECT_TRUE(b.ctx->Done());
    EXPECT_TRUE(c.ctx->Done());
}

TEST(Context, ChildrenDoNotOutliveTheirUseInTheParent) {
    auto parent = WithCancel(Context::Background());
    std::weak_ptr<Context> weak_parent = parent.ctx;

    // A child nobody holds any more is freed although its parent lives on.
    std::weak_ptr<Context> dropped;
    {
        auto child = WithCancel(parent.ctx);
        dropped = child.ctx;
    }
    EXPECT_TRUE(dropped.expired());

    // A live child keeps its parent link until it ends; ending detaches it.
    auto child = WithCancel(parent.ctx);
    parent = {};
    EXPECT_FALSE(weak_parent.expired());
    child.cancel();
    EXPECT_TRUE(weak_parent.expired());
    EXPECT_EQ(ErrText(child.ctx), "context canceled");
}

TEST(Context, ConcurrentRegistrationAndCancellation) {
    auto root = WithCancel(Context::Background());
    std::atomic<int> registered{0}, ran{0}, prevented{0};
    std::atomic<bool> go{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                auto child = WithTimeout(root.ctx, (i % 3) * 1ms);
                ++registered;
                auto reg = child.ctx->AfterDone([&] { ++ran; });
                if ((i + t) % 4 == 0 && reg.Stop()) ++prevented;
                if (i % 2) child.cancel();
            }
        });
    }
    go = true;
    std::this_thread::sleep_for(1ms);
    root.cancel();
    for (auto& th : threads) th.join();
    // Every child ends (root is cancelled), so each callback runs or is
    // stopped, once. One ended by its deadline may still be running its
    // callback on the timer thread, hence the wait.
    const auto give_up = SteadyClock::now() + kPatience;
    while (ran.load() + prevented.load() < registered.load() && SteadyClock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ran.load() + prevented.load(), registered.load());
}

}  // namespace
}  // namespace tarnholt
