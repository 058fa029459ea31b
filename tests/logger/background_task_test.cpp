/*
 * Checks that a background job runs on request, that requests made while another one waits are
 * dropped, and that an exception from the job does not end later runs.
 */
#include "logger/background_task.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

namespace tarnholt::logger {
namespace {

TEST(BackgroundTask, RequestsWhileOneWaitsAreDropped) {
    std::atomic<int> runs = 0;
    std::promise<void> first_started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    BackgroundTask task([&] {
        if (runs.fetch_add(1) == 0) {
            first_started.set_value();
            gate.wait();
        }
    });

    task.Request();
    // Without this wait the first run might not have begun, and the next request could be dropped
    // too, leaving one run instead of two.
    first_started.get_future().wait();
    // The first run is busy: one request waits, the rest are dropped.
    task.Request();
    task.Request();
    task.Request();
    release.set_value();
    task.WaitIdle();
    // Four requests give two runs: the blocked one and the single one that waited.
    EXPECT_EQ(runs.load(), 2);

    task.Request();
    task.WaitIdle();
    EXPECT_EQ(runs.load(), 3);
}

TEST(BackgroundTask, ThrowingJobDoesNotStopLaterRuns) {
    std::atomic<int> runs = 0;
    BackgroundTask task([&] {
        if (runs.fetch_add(1) == 0) throw std::runtime_error("listing failed");
    });
    task.Request();
    task.WaitIdle();
    task.Request();
    task.WaitIdle();
    EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace tarnholt::logger
