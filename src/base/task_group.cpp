/*
 * Runs each task on its own thread and keeps the first failure. Go waits for a free slot, joins
 * threads that have finished and stores the new one; that thread runs the task and ends in
 * FinishTask, which records the outcome and frees the slot. The mutex guards the counters, the
 * thread map and the first error, while joins and cancellation happen with it released.
 */
#include "base/task_group.h"

#include <exception>
#include <system_error>
#include <utility>

namespace tarnholt {

namespace {

// An exception that escaped a thread's function would end the process, so it becomes a failed
// Status here.
Status RunGuarded(const std::function<Status()>& task) {
    try {
        return task();
    } catch (const std::exception& e) {
        return Fail(Errorf("task failed: {}", e.what()));
    } catch (...) {
        return Fail("task failed: unknown exception");
    }
}

}  // namespace

TaskGroup::TaskGroup(ContextPtr parent, int limit) : limit_(limit) {
    auto child = WithCancel(parent);
    ctx_ = std::move(child.ctx);
    cancel_ = std::move(child.cancel);
}

// The failure is dropped here, so a caller who needs it must call Wait first.
TaskGroup::~TaskGroup() {
    (void)Wait();
}

void TaskGroup::Go(std::function<Status()> task) {
    std::vector<std::thread> reaped;
    std::optional<Error> start_failure;
    {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return limit_ <= 0 || running_ < limit_; });
        // Join threads of finished tasks as we go, so a long-lived group
        // does not pile up exited threads until Wait.
        for (uint64_t id : finished_) {
            auto it = threads_.find(id);
            if (it == threads_.end()) continue;
            reaped.push_back(std::move(it->second));
            threads_.erase(it);
        }
        finished_.clear();

        const uint64_t id = next_id_++;
        ++running_;
        try {
            // Created under the lock: the task's own FinishTask cannot run
            // before its thread is in threads_.
            threads_.emplace(id, std::thread([this, id, task = std::move(task)] {
                                 FinishTask(id, RunGuarded(task));
                             }));
        } catch (const std::system_error& e) {
            --running_;
            start_failure = Errorf("start task: {}", e.what());
        }
    }
    // Joined without the lock, since a thread listed as finished may still be notifying or
    // cancelling.
    for (auto& thread : reaped) thread.join();
    // Go returns nothing, so a thread that could not start is recorded like a failed task and
    // surfaces in Wait.
    if (start_failure) {
        bool first = false;
        {
            std::lock_guard lock(mu_);
            if (!first_error_) {
                first_error_ = *start_failure;
                first = true;
            }
        }
        cv_.notify_all();
        if (first) cancel_();
    }
}

void TaskGroup::FinishTask(uint64_t id, Status status) {
    bool first = false;
    {
        std::lock_guard lock(mu_);
        if (!status && !first_error_) {
            first_error_ = status.error();
            first = true;
        }
        --running_;
        finished_.push_back(id);
    }
    // Touching members after unlocking is safe: Wait joins this thread
    // before the group can go away.
    cv_.notify_all();
    if (first) cancel_();
}

// Must not be called from one of the group's own tasks: that task counts as running, so the wait
// would never end.
Status TaskGroup::Wait() {
    for (;;) {
        std::map<uint64_t, std::thread> batch;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return running_ == 0; });
            if (threads_.empty()) break;
            batch.swap(threads_);
            finished_.clear();
        }
        // Another thread may call Go while this batch is joined, hence the loop until no threads
        // are left.
        for (auto& [id, thread] : batch) thread.join();
    }
    cancel_();
    std::lock_guard lock(mu_);
    // The error is copied and kept, so a repeated Wait reports the same failure.
    if (first_error_) return Fail(*first_error_);
    return {};
}

}  // namespace tarnholt
