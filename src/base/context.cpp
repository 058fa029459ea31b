/*
 * Implements a tree of cancellable contexts and the single thread that serves their deadlines.
 * Derive links a child to its parent through a callback and, when the child's own deadline comes
 * first, adds a timer entry; cancel, the parent's end and the timer all lead to Finish. Finish
 * records the first cause under the context's mutex, then unlinks the context and runs its
 * callbacks with the mutex released. Code here never holds the mutexes of two contexts at once,
 * nor a context's together with the timer's, and changes should keep to that to avoid deadlocks.
 */
#include "base/context.h"

#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tarnholt {

namespace {

// One thread serves every deadline, started on first use. It is never torn
// down: contexts may still be created or ended from static destructors, so
// the timer outlives them all (the process exit ends the thread).
class DeadlineTimer {
public:
    static DeadlineTimer& Instance() {
        static auto* timer = new DeadlineTimer();
        return *timer;
    }

    // Runs `fire` on the timer thread at `when`; the id lets remove() drop it.
    uint64_t Add(SteadyClock::time_point when, std::function<void()> fire) {
        std::lock_guard lock(mu_);
        uint64_t id = next_id_++;
        entries_.emplace(id, Entry{when, std::move(fire)});
        queue_.emplace(when, id);
        StartLocked();
        // The thread sleeps until the earliest deadline it knew of, so it needs waking only when
        // the new entry comes first.
        if (queue_.begin()->second == id) cv_.notify_one();
        return id;
    }

    void Remove(uint64_t id) {
        std::function<void()> dropped;  // destroyed after unlocking: it may own a context
        {
            std::lock_guard lock(mu_);
            auto it = entries_.find(id);
            // The entry has already fired or been removed, so removing twice is harmless.
            if (it == entries_.end()) return;
            queue_.erase({it->second.when, id});
            dropped = std::move(it->second.fire);
            entries_.erase(it);
        }
    }

private:
    struct Entry {
        SteadyClock::time_point when;
        std::function<void()> fire;
    };

    DeadlineTimer() = default;

    void StartLocked() {
        if (started_) return;
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
            // No thread now: the next add() tries again.
        }
    }

    void Run() {
        std::unique_lock lock(mu_);
        for (;;) {
            if (queue_.empty()) {
                cv_.wait(lock);
                continue;
            }
            // A copy, not a reference: the wait below releases the mutex, and the entry may be
            // removed meanwhile. After any wake-up the loop looks at the front afresh.
            auto [when, id] = *queue_.begin();
            if (SteadyClock::now() < when) {
                cv_.wait_until(lock, when);
                continue;
            }
            queue_.erase(queue_.begin());
            auto it = entries_.find(id);
            std::function<void()> fire = std::move(it->second.fire);
            entries_.erase(it);
            // Firing calls Finish, which calls Remove and takes this mutex, so holding it here
            // would deadlock.
            lock.unlock();
            fire();
            // Drops the context the callback owns before locking again, since its destructor may
            // run arbitrary callback cleanup.
            fire = nullptr;
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    // Ordered by time, with the id separating equal deadlines. Each id here is also in entries_,
    // as both change under one lock; Run relies on that when it uses its lookup unchecked.
    std::set<std::pair<SteadyClock::time_point, uint64_t>> queue_;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t next_id_ = 1;
    bool started_ = false;
};

}  // namespace

Error CanceledError() {
    return Error("context canceled", ErrorKind::kCancelled);
}

Error DeadlineExceededError() {
    return Error("context deadline exceeded", ErrorKind::kDeadlineExceeded);
}

bool AfterDoneRegistration::Stop() {
    // The exchange gives true to the first Stop only, matching what a real registration reports.
    if (pending_forever_) return pending_forever_->exchange(false);
    // Moving the pointer out lets go of the context and makes a second Stop return false.
    ContextPtr ctx = std::move(ctx_);
    ctx_ = nullptr;
    return ctx && ctx->RemoveCallback(id_);
}

Context::Context(Passkey, bool can_end, std::optional<SteadyClock::time_point> deadline)
    : can_end_(can_end), deadline_(deadline) {}

Context::~Context() {
    // A child dropped without ending leaves no entry behind in its parent.
    parent_link_.Stop();
}

ContextPtr Context::Background() {
    static const ContextPtr kBackground = std::make_shared<Context>(Passkey{}, false, std::nullopt);
    return kBackground;
}

std::optional<Error> Context::Err() const {
    std::lock_guard lock(mu_);
    return err_;
}

void Context::Wait() const {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return err_.has_value(); });
}

bool Context::WaitFor(std::chrono::nanoseconds timeout) const {
    return WaitUntil(SteadyDeadlineAfter(timeout));
}

bool Context::WaitUntil(SteadyClock::time_point deadline) const {
    std::unique_lock lock(mu_);
    // The clock's largest value stands for no deadline, so this waits without a time limit.
    if (deadline == SteadyClock::time_point::max()) {
        cv_.wait(lock, [this] { return err_.has_value(); });
        return true;
    }
    return cv_.wait_until(lock, deadline, [this] { return err_.has_value(); });
}

AfterDoneRegistration Context::AfterDone(std::function<void()> callback) {
    // A context that cannot end drops the callback at once instead of storing it for good.
    if (!can_end_) {
        AfterDoneRegistration registration;
        registration.pending_forever_ = std::make_shared<std::atomic<bool>>(true);
        return registration;
    }
    // A throwing callback must not take down whoever ended the context.
    Callback guarded = [callback = std::move(callback)](const Error&) {
        try {
            callback();
        } catch (...) {
        }
    };
    bool ran_now = false;
    uint64_t id = AddCallback(std::move(guarded), ran_now);
    if (ran_now) return AfterDoneRegistration();
    return AfterDoneRegistration(shared_from_this(), id);
}

uint64_t Context::AddCallback(Callback callback, bool& ran_now) {
    std::optional<Error> ended;
    {
        std::lock_guard lock(mu_);
        if (!err_) {
            uint64_t id = next_id_++;
            callbacks_.emplace(id, std::move(callback));
            ran_now = false;
            return id;
        }
        ended = err_;
    }
    ran_now = true;
    // Runs with the mutex released, so the callback may use this same context. The returned 0 is
    // never a stored id, as ids start at 1.
    callback(*ended);
    return 0;
}

bool Context::RemoveCallback(uint64_t id) {
    Callback removed;  // destroyed after unlocking: it may own other contexts
    std::lock_guard lock(mu_);
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) return false;
    removed = std::move(it->second);
    callbacks_.erase(it);
    return true;
}

void Context::Finish(const Error& cause) {
    std::map<uint64_t, Callback> callbacks;
    AfterDoneRegistration parent_link;
    uint64_t timer_id = 0;
    {
        std::lock_guard lock(mu_);
        if (err_) return;  // the first cause stays
        err_ = cause;
        done_.store(true, std::memory_order_release);
        // Everything to be undone is moved out under the lock and handled after it, so a callback
        // that reaches back into this context cannot deadlock.
        callbacks.swap(callbacks_);
        parent_link = std::move(parent_link_);
        parent_link_ = AfterDoneRegistration();
        timer_id = std::exchange(timer_id_, 0);
    }
    cv_.notify_all();
    // Detach from the parent and the timer so neither keeps an ended context.
    parent_link.Stop();
    if (timer_id) DeadlineTimer::Instance().Remove(timer_id);
    for (auto& [id, callback] : callbacks) callback(cause);
}

CancelableContext Context::Derive(const ContextPtr& given,
                                  std::optional<SteadyClock::time_point> own_deadline) {
    const ContextPtr parent = given ? given : Background();
    std::optional<SteadyClock::time_point> deadline = parent->deadline_;
    // Only a deadline earlier than the inherited one needs a timer. With a parent due in 10 s, a
    // child asking for 5 s gets one; a child asking for 20 s keeps the 10 s and ends with its
    // parent.
    const bool own_timer = own_deadline && (!deadline || *own_deadline < *deadline);
    if (own_timer) deadline = own_deadline;

    auto ctx = std::make_shared<Context>(Passkey{}, true, deadline);
    // The cancel function owns the context, so the context lives at least as long as any copy of
    // it.
    CancelFunc cancel = [ctx] { ctx->Finish(CanceledError()); };

    if (parent->can_end_) {
        // The parent holds its children weakly: a child nobody references
        // any more is freed, and its destructor removes this entry.
        std::weak_ptr<Context> weak = ctx;
        bool parent_ended = false;
        uint64_t id = parent->AddCallback(
            [weak](const Error& cause) {
                if (auto child = weak.lock()) child->Finish(cause);
            },
            parent_ended);
        if (!parent_ended) {
            AfterDoneRegistration link(parent, id);
            {
                std::lock_guard lock(ctx->mu_);
                // The parent may end on another thread between AddCallback and here. Finish has
                // then already taken the empty parent_link_, so storing the link now would keep
                // the parent referenced by an ended child.
                if (!ctx->err_) ctx->parent_link_ = std::move(link);
            }
            link.Stop();  // only still set when the child ended meanwhile
        }
    }

    if (own_timer) {
        // A deadline already past ends the context before the caller sees it, without using the
        // timer thread.
        if (*deadline <= SteadyClock::now()) {
            ctx->Finish(DeadlineExceededError());
        } else {
            uint64_t timer_id = DeadlineTimer::Instance().Add(
                *deadline, [ctx] { ctx->Finish(DeadlineExceededError()); });
            bool ended;
            {
                std::lock_guard lock(ctx->mu_);
                // The timer may fire, or the parent end, before the id is stored, and Finish then
                // had no id to remove. Removing it below keeps the entry from holding the context
                // until its deadline.
                ended = ctx->err_.has_value();
                if (!ended) ctx->timer_id_ = timer_id;
            }
            if (ended) DeadlineTimer::Instance().Remove(timer_id);
        }
    }
    return {std::move(ctx), std::move(cancel)};
}

CancelableContext WithCancel(const ContextPtr& parent) {
    return Context::Derive(parent, std::nullopt);
}

CancelableContext WithDeadline(const ContextPtr& parent, SteadyClock::time_point deadline) {
    return Context::Derive(parent, deadline);
}

CancelableContext WithTimeout(const ContextPtr& parent, std::chrono::nanoseconds timeout) {
    return WithDeadline(parent, SteadyDeadlineAfter(timeout));
}

}  // namespace tarnholt
