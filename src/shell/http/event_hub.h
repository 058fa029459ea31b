// Fans events out to every open event stream of the loopback front.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarnholt::shell {

class EventHub {
public:
    // A subscriber's id; its queue lives until Unsubscribe.
    int Subscribe();
    void Unsubscribe(int id);

    void Publish(const std::string& message);

    // Waits up to `timeout` for the next message; nullopt on time-out or close.
    std::optional<std::string> Next(int id, std::chrono::milliseconds timeout);

    // Wakes every waiter and refuses further waits.
    void Close();
    bool Closed() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<int, std::deque<std::string>> queues_;
    int next_id_ = 1;
    bool closed_ = false;
};

}  // namespace tarnholt::shell
