// Hashing many files on every core: a cold verification reads gigabytes, and
// one thread leaves the other cores idle while it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tarnholt::client {

struct HashJob {
    std::string full_path;
    int64_t size = 0;
    // List position of the first file that waits on this job: once a job
    // earlier in the list has failed, later ones are not worth reading.
    size_t first_use = 0;
    // Unset when the job was never taken.
    std::optional<Result<std::string>> md5;
    // Set when the context ended while the job was being hashed.
    bool interrupted = false;
};

// The machine's cores, at least two.
int HashWorkers();

// Hashes the jobs on `workers` threads, larger files first so that no core is
// left with one big file at the end. Jobs are left untaken once `ctx` ends or
// behind a failed job that comes earlier in the list. Returns when every
// worker has stopped.
void HashInParallel(const ContextPtr& ctx, std::vector<HashJob>& jobs, int workers);

}  // namespace tarnholt::client
