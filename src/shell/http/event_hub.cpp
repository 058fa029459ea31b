/*
 * Keeps one queue per subscriber under a single mutex: Publish copies a message into each queue,
 * and Next takes the oldest from one, sleeping on a condition variable shared by all waiters. A
 * subscriber sees nothing published before its Subscribe.
 */
#include "shell/http/event_hub.h"

namespace tarnholt::shell {

int EventHub::Subscribe() {
    std::lock_guard lock(mu_);
    int id = next_id_++;
    queues_[id];
    return id;
}

void EventHub::Unsubscribe(int id) {
    std::lock_guard lock(mu_);
    queues_.erase(id);
}

void EventHub::Publish(const std::string& message) {
    {
        std::lock_guard lock(mu_);
        for (auto& [id, queue] : queues_) queue.push_back(message);
    }
    cv_.notify_all();
}

std::optional<std::string> EventHub::Next(int id, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    auto ready = [&] {
        auto it = queues_.find(id);
        return closed_ || it == queues_.end() || !it->second.empty();
    };
    if (!cv_.wait_for(lock, timeout, ready)) return std::nullopt;
    auto it = queues_.find(id);
    // Closing wins over messages still queued, and the id may have been unsubscribed during the
    // wait; past this line the queue holds a message.
    if (closed_ || it == queues_.end()) return std::nullopt;
    std::string message = std::move(it->second.front());
    it->second.pop_front();
    return message;
}

void EventHub::Close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

bool EventHub::Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
}

}  // namespace tarnholt::shell
