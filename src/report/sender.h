// The background sender: a bounded queue of envelopes drained by one thread,
// each send under its own deadline. Flush waits for the queue to drain but
// never longer than asked, whatever a send is doing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/context.h"

namespace tarnholt::report {

struct QueuedEnvelope {
    std::string event_id;
    std::string items;  // the encoded items; the header line is made at send time
};

class Sender {
public:
    // Called on the sender thread; `ctx` ends when the send's time is up or
    // the sender closes. Its outcome is the callee's business.
    using SendFunc = std::function<void(const ContextPtr& ctx, const QueuedEnvelope& envelope)>;

    // Starts the thread; throws std::system_error when it cannot.
    Sender(SendFunc send, std::size_t capacity, std::chrono::nanoseconds send_timeout);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // False when the queue is full or the sender closed: the envelope is dropped.
    bool Enqueue(QueuedEnvelope envelope);
    // True once nothing is queued or being sent; false when `timeout` passes first.
    bool Flush(std::chrono::nanoseconds timeout);
    // Drops what is queued, cancels the send under way and waits for the
    // thread to end. Idempotent.
    void Close();

private:
    void Run();

    const SendFunc send_;
    const std::size_t capacity_;
    const std::chrono::nanoseconds send_timeout_;
    const CancelableContext root_;

    std::mutex mu_;
    std::condition_variable wake_;  // work arrived or closing
    std::condition_variable idle_;  // a send finished
    std::deque<QueuedEnvelope> queue_;
    bool in_flight_ = false;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace tarnholt::report
