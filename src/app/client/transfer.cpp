#include "app/client/transfer.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/client/client.h"
#include "base/task_group.h"
#include "logger/logger.h"

namespace tarnholt::client {

Status downWorker(Client& client, const ContextPtr& ctx, downtask task) {
    int emptyAttempts = 0;  // attempts in a row that wrote nothing
    for (;;) {
        if (auto ended = ctx->Err()) return Fail(*ended);
        attemptResult attempt = client.downDoTask(ctx, task);
        if (!attempt.err) {
            ++client.downFilesDone;
            return {};
        }
        const Error& err = *attempt.err;

        const bool retry = attempt.retryable && !err.Is(ErrorKind::Cancelled) &&
                           (attempt.written > 0 || emptyAttempts < kRetriesWithoutData);
        if (!retry) return Fail(err);

        // Without a resume record the next attempt starts from the first
        // byte, so this one's bytes would be counted twice.
        if (!task.resume) client.downBytes.fetch_sub(attempt.received);
        emptyAttempts = attempt.written > 0 ? 1 : emptyAttempts + 1;
        TLOG("Download error: {}, Retry {}", err, emptyAttempts);
        // Not cut short by cancellation: the context check of the next round ends it.
        std::this_thread::sleep_for(client.retryPause);
    }
}

Status Client::downProcessTasksBatch(const ContextPtr& ctx) {
    // A fixed set of workers takes the tasks in list order: a tree of ten
    // thousand files costs four threads, not ten thousand.
    const int workers = std::min(static_cast<int>(tasks.size()), kDownloadWorkers);
    TaskGroup group(ctx, std::max(workers, 1));
    const ContextPtr& groupCtx = group.context();
    std::atomic<size_t> next{0};
    for (int w = 0; w < workers; ++w)
        group.Go([this, groupCtx, &next]() -> Status {
            for (size_t i = next.fetch_add(1); i < tasks.size(); i = next.fetch_add(1))
                if (auto done = downWorker(*this, groupCtx, tasks[i]); !done) return done;
            return {};
        });
    return group.Wait();
}

}  // namespace tarnholt::client
