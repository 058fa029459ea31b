// A group of tasks on their own threads sharing one context, in the manner
// of Go's errgroup.WithContext with SetLimit: the first task to fail cancels
// the group's context so its siblings can stop early, and Wait reports that
// first failure.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tarnholt {

class TaskGroup {
public:
    // At most `limit` tasks run at once; limit <= 0 means no limit.
    explicit TaskGroup(ContextPtr parent, int limit = 0);
    // Waits for every task.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Ends with "context canceled" when a task fails or Wait returns, or
    // with the parent's cause when the parent ends first.
    const ContextPtr& Context() const { return ctx_; }

    // Starts `task` on a new thread, first blocking while `limit` tasks run.
    // Tasks may start further tasks. A task that throws fails with the
    // exception's text.
    void Go(std::function<Status()> task);

    // Waits for every task started so far (and those they start) and
    // returns the first failure, if any.
    Status Wait();

private:
    void FinishTask(uint64_t id, Status status);

    ContextPtr ctx_;
    CancelFunc cancel_;
    const int limit_;

    std::mutex mu_;
    std::condition_variable cv_;
    int running_ = 0;
    uint64_t next_id_ = 1;
    std::map<uint64_t, std::thread> threads_;
    std::vector<uint64_t> finished_;  // threads done with their task, still to be joined
    std::optional<Error> first_error_;
};

}  // namespace tarnholt
