/*
 * Passes envelopes from callers to one worker thread, which sends them one at a time in arrival
 * order. The mutex guards the queue and both flags but is released while a send runs, so callers
 * can still queue, flush or close. Closing sets its flag first, then cancels the root context and
 * wakes the thread so that the join can finish.
 */
#include "report/sender.h"

#include <utility>

#include "base/steady_deadline.h"

namespace tarnholt::report {

Sender::Sender(SendFunc send, std::size_t capacity, std::chrono::nanoseconds send_timeout)
    : send_(std::move(send)),
      capacity_(capacity),
      send_timeout_(send_timeout),
      root_(WithCancel(Context::Background())),
      thread_([this] { Run(); }) {}

Sender::~Sender() {
    Close();
}

bool Sender::Enqueue(QueuedEnvelope envelope) {
    {
        std::lock_guard lock(mu_);
        if (closing_ || queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(envelope));
    }
    wake_.notify_one();
    return true;
}

bool Sender::Flush(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mu_);
    return idle_.wait_until(lock, SteadyDeadlineAfter(timeout),
                            [&] { return queue_.empty() && !in_flight_; });
}

void Sender::Close() {
    {
        std::lock_guard lock(mu_);
        closing_ = true;
        queue_.clear();
    }
    root_.cancel();
    wake_.notify_all();
    // A send callback that calls Close runs on this very thread, which cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Sender::Run() {
    std::unique_lock lock(mu_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (closing_) break;
        QueuedEnvelope next = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so Flush cannot take the gap before the send for
        // idleness.
        in_flight_ = true;
        lock.unlock();
        {
            auto [ctx, cancel] = WithTimeout(root_.ctx, send_timeout_);
            try {
                send_(ctx, next);
            } catch (...) {
                // A failed send costs that envelope only.
            }
            cancel();
        }
        lock.lock();
        in_flight_ = false;
        idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace tarnholt::report
