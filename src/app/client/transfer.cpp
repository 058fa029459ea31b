#include "app/client/transfer.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/client/session.h"
#include "base/task_group.h"
#include "logger/logger.h"

namespace tarnholt::client {

Status DownWorker(Session& client, PreparationRun& run, const ContextPtr& ctx, DownloadTask task) {
    int empty_attempts = 0;  // attempts in a row that wrote nothing
    for (;;) {
        if (auto ended = ctx->Err()) return Fail(*ended);
        AttemptResult attempt = client.DownDoTask(ctx, run, task);
        if (attempt.status) {
            ++run.files_done;
            return {};
        }
        const Error& err = attempt.status.error();

        const bool retry = err.Is(ErrorKind::kTransient) && !err.Is(ErrorKind::kCancelled) &&
                           (attempt.count > 0 || empty_attempts < kRetriesWithoutData);
        if (!retry) return Fail(err);

        // Without a resume record the next attempt starts from the first
        // byte, so this one's bytes would be counted twice.
        if (!task.resume) run.received_bytes.fetch_sub(attempt.received);
        empty_attempts = attempt.count > 0 ? 1 : empty_attempts + 1;
        TLOG("Download error: {}, Retry {}", err, empty_attempts);
        // Not cut short by cancellation: the context check of the next round ends it.
        std::this_thread::sleep_for(client.retry_pause);
    }
}

Status Session::DownProcessTasksBatch(const ContextPtr& ctx, PreparationRun& run) {
    // A fixed set of workers takes the tasks in list order: a tree of ten
    // thousand files costs four threads, not ten thousand.
    const std::vector<DownloadTask>& tasks = run.tasks;
    const int workers = std::min(static_cast<int>(tasks.size()), kDownloadWorkers);
    TaskGroup group(ctx, std::max(workers, 1));
    const ContextPtr& group_ctx = group.Context();
    std::atomic<size_t> next{0};
    for (int w = 0; w < workers; ++w)
        group.Go([this, &run, &tasks, group_ctx, &next]() -> Status {
            for (size_t i = next.fetch_add(1); i < tasks.size(); i = next.fetch_add(1))
                TARNHOLT_RETURN_IF_ERROR(DownWorker(*this, run, group_ctx, tasks[i]));
            return {};
        });
    return group.Wait();
}

}  // namespace tarnholt::client
