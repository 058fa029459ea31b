/*
 * Hashes a list of files on several threads that share one atomic counter. Each worker draws the
 * next index from it, largest file first, and stores the result in the job itself. A failure
 * lowers a shared mark that lets workers pass over jobs further down the list.
 */
#include "app/client/parallel_hash.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <thread>

#include "app/client/hash_file.h"

namespace tarnholt::client {
namespace {

void LowerTo(std::atomic<size_t>& value, size_t candidate) {
    // A failed exchange reloads `seen`, so the loop also ends once another thread has stored
    // something as low.
    size_t seen = value.load();
    while (candidate < seen && !value.compare_exchange_weak(seen, candidate)) {
    }
}

}  // namespace

int HashWorkers() {
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

void HashInParallel(const ContextPtr& ctx, std::vector<HashJob>& jobs, int workers) {
    std::vector<size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return jobs[a].size > jobs[b].size; });

    std::atomic<size_t> next{0};
    std::atomic<size_t> failed_at{std::numeric_limits<size_t>::max()};
    // Each job is written by the one worker that took it and read only after
    // every worker has been joined.
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < order.size(); i = next.fetch_add(1)) {
            if (ctx->Err()) return;
            HashJob& job = jobs[order[i]];
            // Size order is not list order: after a failure at position 5, a job for position 3
            // must still be hashed, one for 8 not.
            if (job.first_use > failed_at.load()) continue;
            auto md5 = HashFile(job.full_path, ctx);
            if (!md5 && ctx->Err()) {
                job.interrupted = true;
                return;
            }
            if (!md5) LowerTo(failed_at, job.first_use);
            job.md5 = std::move(md5);
        }
    };

    const size_t threads = std::min(jobs.size(), static_cast<size_t>(std::max(workers, 1)));
    if (threads <= 1) {
        work();
        return;
    }
    // The calling thread is a worker too, hence one thread fewer here. The pool is declared last
    // and so destroyed first, joining its threads while the counters they use still exist.
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
}

}  // namespace tarnholt::client
