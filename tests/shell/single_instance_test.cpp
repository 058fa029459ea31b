/*
 * Checks how launcher starts that share an id settle who runs: a later start hands its arguments
 * to the holder, or becomes first itself if the holder does not answer or must not be used. Each
 * test takes a fresh id and keeps the first holder alive while others try. The holder's callback
 * runs outside the test's thread, hence the mutex and the atomics.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>

namespace tarnholt::shell {
namespace {

// Unique per run, also when two test runs share the machine.
std::string FreshId() {
    // Drawn once per process, while the counter grows with each call: a run numbered 37 gives
    // test-37-0, then test-37-1.
    static const unsigned kRun = std::random_device{}();
    static std::atomic<int> counter{0};
    return "test-" + std::to_string(kRun) + "-" + std::to_string(counter++);
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
    const std::string id = FreshId();
    std::mutex mu;
    std::vector<HandOver> received;
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [&](HandOver h) {
        std::lock_guard lock(mu);
        received.push_back(std::move(h));
    });
    ASSERT_EQ(first->GetOutcome(), SingleInstance::Outcome::kFirst);

    auto second = SingleInstance::Acquire(id, {{"-dir", "a b"}, "/tmp/w"}, nullptr);
    // The outcome means the callback has finished, so the list can be checked at once without
    // waiting.
    EXPECT_EQ(second->GetOutcome(), SingleInstance::Outcome::kHandedOver);
    {
        std::lock_guard lock(mu);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].args, (std::vector<std::string>{"-dir", "a b"}));
        EXPECT_EQ(received[0].working_dir, "/tmp/w");
    }

    // Released with its holder: the next start is first again.
    first.reset();
    auto third = SingleInstance::Acquire(id, {{}, "/"}, nullptr);
    EXPECT_EQ(third->GetOutcome(), SingleInstance::Outcome::kFirst);
}

TEST(SingleInstance, AHolderThatNeverAnswersDoesNotStopANewStart) {
    const std::string id = FreshId();
    std::promise<void> wake;
    std::shared_future<void> woken = wake.get_future().share();
    // A hung launcher: it takes the connection but does not confirm.
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [woken](HandOver) { woken.wait(); });
    ASSERT_EQ(first->GetOutcome(), SingleInstance::Outcome::kFirst);
    auto second = SingleInstance::Acquire(id, {{}, "/"}, nullptr);
    EXPECT_EQ(second->GetOutcome(), SingleInstance::Outcome::kFirst);
    // Lets the blocked callback return before the holders are destroyed at the end of the test.
    wake.set_value();
}

TEST(SingleInstance, AHolderWithoutAWindowIsNotHandedTo) {
    const std::string id = FreshId();
    std::atomic<int> hand_overs{0};
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [&](HandOver) { ++hand_overs; });
    ASSERT_EQ(first->GetOutcome(), SingleInstance::Outcome::kFirst);

    // The check given here says no, so this start becomes first without calling the holder,
    // although the holder is alive.
    auto no_window = SingleInstance::Acquire(id, {{}, "/"}, nullptr, [] { return false; });
    EXPECT_EQ(no_window->GetOutcome(), SingleInstance::Outcome::kFirst);
    EXPECT_EQ(hand_overs, 0);

    auto with_window = SingleInstance::Acquire(id, {{}, "/"}, nullptr, [] { return true; });
    EXPECT_EQ(with_window->GetOutcome(), SingleInstance::Outcome::kHandedOver);
    // no_window is still held but has no callback, so the count shows that the original holder was
    // reached.
    EXPECT_EQ(hand_overs, 1);
}

}  // namespace
}  // namespace tarnholt::shell
