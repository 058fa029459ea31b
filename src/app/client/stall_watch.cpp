/*
 * One thread sleeps until a wait on the network outlasts the limit, then cancels the attempt once
 * and ends. Waiting and Arrived set and clear the start of that wait under the shared mutex.
 */
#include "app/client/stall_watch.h"

namespace tarnholt::client {

StallWatch::StallWatch(std::chrono::milliseconds limit, CancelFunc cancel)
    : limit_(limit), cancel_(std::move(cancel)), thread_([this] { Watch(); }) {}

StallWatch::~StallWatch() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void StallWatch::Waiting() {
    {
        std::lock_guard lock(mu_);
        waiting_since_ = std::chrono::steady_clock::now();
    }
    cv_.notify_all();
}

void StallWatch::Arrived() {
    std::lock_guard lock(mu_);
    // No wake-up is needed: at the old deadline the thread finds the wait gone.
    waiting_since_.reset();
}

bool StallWatch::Stalled() const {
    std::lock_guard lock(mu_);
    return stalled_;
}

void StallWatch::Watch() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        if (!waiting_since_) {
            cv_.wait(lock);
            continue;
        }
        const auto due = *waiting_since_ + limit_;
        if (std::chrono::steady_clock::now() < due) {
            cv_.wait_until(lock, due);
            continue;
        }
        stalled_ = true;
        // Unlocked first, so that a callback leading back into this object cannot deadlock.
        lock.unlock();
        cancel_();
        return;
    }
}

}  // namespace tarnholt::client
