// Pruning of the old copies rotation leaves next to the log.
#pragma once

#include <chrono>
#include <filesystem>

#include "logger/backup_name.h"

namespace tarnholt::logger {

struct OldCopyLimits {
    std::size_t keep = 3;  // the newest this many survive the count rule
    std::chrono::hours max_age{90 * 24};
};

// Deletes, in the log's folder, every old copy beyond the `keep` newest (by
// the time in the name) and every copy older than `max_age` before `now`.
// Files whose names do not parse as old copies are never touched. Errors are
// ignored: whatever cannot be listed or removed now is retried next time.
void RemoveOldCopies(const std::filesystem::path& log_path, TimePoint now,
                     const OldCopyLimits& limits);

}  // namespace tarnholt::logger
