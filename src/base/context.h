// Cancellation in the manner of Go's context package: a tree of contexts in
// which ending a parent ends every descendant, deadlines that fire on their
// own, and context.AfterFunc-style callbacks used to abort blocking work
// (an HTTP transfer, a child process) the moment a context ends.
//
// Deadlines are steady-clock instants. Callbacks run on the thread that ends
// the context (the shared deadline thread when a deadline passes), so they
// must be quick; no lock is held while they run, so they may cancel other
// contexts or register further callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "base/steady_deadline.h"

namespace tarnholt {

class Context;
using ContextPtr = std::shared_ptr<Context>;
using CancelFunc = std::function<void()>;

// The two causes a context can end with, as Go spells them.
Error CanceledError();          // "context canceled", ErrorKind::kCancelled
Error DeadlineExceededError();  // "context deadline exceeded", ErrorKind::kDeadlineExceeded

// A callback registered with Context::AfterDone. Keeps the context alive
// until stopped or destroyed; destroying it does not unregister the callback.
class AfterDoneRegistration {
public:
    AfterDoneRegistration() = default;

    // Unregisters the callback. True when this prevented the call: the
    // context had not ended yet and the callback was not stopped before.
    bool Stop();

private:
    friend class Context;
    AfterDoneRegistration(ContextPtr ctx, uint64_t id) : ctx_(std::move(ctx)), id_(id) {}

    ContextPtr ctx_;
    uint64_t id_ = 0;
    // For a context that can never end there is nothing to unregister.
    std::shared_ptr<std::atomic<bool>> pending_forever_;
};

struct CancelableContext {
    ContextPtr ctx;
    CancelFunc cancel;  // idempotent and thread-safe; always call it when done
};

class Context : public std::enable_shared_from_this<Context> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // The root: never ends, has no deadline.
    static ContextPtr Background();

    // nullopt while running; afterwards the cause that ended it, which never changes.
    std::optional<Error> Err() const;
    bool Done() const { return done_.load(std::memory_order_acquire); }

    // Block until the context ends or the time passes; true when it ended.
    void Wait() const;
    bool WaitFor(std::chrono::nanoseconds timeout) const;
    bool WaitUntil(SteadyClock::time_point deadline) const;

    // The earliest deadline of this context and its ancestors.
    std::optional<SteadyClock::time_point> Deadline() const { return deadline_; }

    // Runs `callback` once when the context ends; immediately on this thread
    // when it already has.
    AfterDoneRegistration AfterDone(std::function<void()> callback);

    explicit Context(Passkey, bool can_end, std::optional<SteadyClock::time_point> deadline);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    friend class AfterDoneRegistration;
    friend CancelableContext WithDeadline(const ContextPtr&, SteadyClock::time_point);
    friend CancelableContext WithCancel(const ContextPtr&);

    using Callback = std::function<void(const Error& cause)>;

    static CancelableContext Derive(const ContextPtr& parent,
                                    std::optional<SteadyClock::time_point> own_deadline);
    uint64_t AddCallback(Callback callback, bool& ran_now);
    bool RemoveCallback(uint64_t id);
    // Ends the context with `cause` unless it has already ended.
    void Finish(const Error& cause);

    const bool can_end_;
    const std::optional<SteadyClock::time_point> deadline_;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::atomic<bool> done_{false};
    std::optional<Error> err_;
    uint64_t next_id_ = 1;
    std::map<uint64_t, Callback> callbacks_;  // ordered: run in registration order
    AfterDoneRegistration parent_link_;       // this context's entry in its parent
    uint64_t timer_id_ = 0;                   // its entry in the deadline thread, 0 if none
};

// A child that ends when `parent` does or when cancel is called. A null
// parent counts as Background().
CancelableContext WithCancel(const ContextPtr& parent);
// A child that also ends, with "context deadline exceeded", at `deadline`
// (or at the parent's deadline when that is earlier).
CancelableContext WithDeadline(const ContextPtr& parent, SteadyClock::time_point deadline);
CancelableContext WithTimeout(const ContextPtr& parent, std::chrono::nanoseconds timeout);

}  // namespace tarnholt
