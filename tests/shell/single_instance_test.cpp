#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>

namespace tarnholt::shell {
namespace {

// Unique per run, also when two test runs share the machine.
std::string freshId() {
    static const unsigned run = std::random_device{}();
    static std::atomic<int> counter{0};
    return "test-" + std::to_string(run) + "-" + std::to_string(counter++);
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
    const std::string id = freshId();
    std::mutex mu;
    std::vector<HandOver> received;
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [&](HandOver h) {
        std::lock_guard lock(mu);
        received.push_back(std::move(h));
    });
    ASSERT_EQ(first->outcome(), SingleInstance::Outcome::First);

    auto second = SingleInstance::Acquire(id, {{"-dir", "a b"}, "/tmp/w"}, nullptr);
    EXPECT_EQ(second->outcome(), SingleInstance::Outcome::HandedOver);
    {
        std::lock_guard lock(mu);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].args, (std::vector<std::string>{"-dir", "a b"}));
        EXPECT_EQ(received[0].workingDir, "/tmp/w");
    }

    // Released with its holder: the next start is first again.
    first.reset();
    auto third = SingleInstance::Acquire(id, {{}, "/"}, nullptr);
    EXPECT_EQ(third->outcome(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, AHolderThatNeverAnswersDoesNotStopANewStart) {
    const std::string id = freshId();
    std::promise<void> wake;
    std::shared_future<void> woken = wake.get_future().share();
    // A hung launcher: it takes the connection but does not confirm.
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [woken](HandOver) { woken.wait(); });
    ASSERT_EQ(first->outcome(), SingleInstance::Outcome::First);
    auto second = SingleInstance::Acquire(id, {{}, "/"}, nullptr);
    EXPECT_EQ(second->outcome(), SingleInstance::Outcome::First);
    wake.set_value();
}

TEST(SingleInstance, AHolderWithoutAWindowIsNotHandedTo) {
    const std::string id = freshId();
    std::atomic<int> handOvers{0};
    auto first = SingleInstance::Acquire(id, {{}, "/"}, [&](HandOver) { ++handOvers; });
    ASSERT_EQ(first->outcome(), SingleInstance::Outcome::First);

    auto noWindow = SingleInstance::Acquire(id, {{}, "/"}, nullptr, [] { return false; });
    EXPECT_EQ(noWindow->outcome(), SingleInstance::Outcome::First);
    EXPECT_EQ(handOvers, 0);

    auto withWindow = SingleInstance::Acquire(id, {{}, "/"}, nullptr, [] { return true; });
    EXPECT_EQ(withWindow->outcome(), SingleInstance::Outcome::HandedOver);
    EXPECT_EQ(handOvers, 1);
}

}  // namespace
}  // namespace tarnholt::shell
