/*
 * Runs the job on one worker thread, with mu_ guarding the flags: Request sets pending_, Loop
 * trades it for running_ while the job runs, and the destructor sets stopping_ and joins. The
 * worker and WaitIdle share one condition variable.
 */
#include "logger/background_task.h"

namespace tarnholt::logger {

BackgroundTask::~BackgroundTask() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundTask::Request() noexcept {
    try {
        std::lock_guard lock(mu_);
        if (pending_ || stopping_) return;
        // Started before pending_ is set: if this throws, WaitIdle has no run to wait for.
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        pending_ = true;
    } catch (...) {
        // No thread, no run: the next request tries again.
        return;
    }
    changed_.notify_all();
}

void BackgroundTask::WaitIdle() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return !pending_ && !running_; });
}

void BackgroundTask::Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) break;
        // Cleared before the job starts, so that a request made during the run leads to another
        // one.
        pending_ = false;
        running_ = true;
        lock.unlock();
        try {
            job_();
        } catch (...) {
            // A failed run changes nothing for the next one.
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
    pending_ = false;
    changed_.notify_all();
}

}  // namespace tarnholt::logger
