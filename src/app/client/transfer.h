// The download workers: every planned file transferred with retries, a few at
// a time, the first final failure stopping the rest.
#pragma once

#include "app/client/download_task.h"
#include "app/client/preparation_run.h"
#include "base/context.h"
#include "base/error.h"

namespace tarnholt::client {

class Session;

// Files transferred at once.
inline constexpr int kDownloadWorkers = 4;
// Attempts in a row that wrote nothing before a file is given up; an attempt
// that wrote data always earns another.
inline constexpr int kRetriesWithoutData = 3;

// Transfers one file, retrying as long as the failures allow; its own copy of
// the task carries the resume state from one attempt to the next.
Status DownWorker(Session& client, PreparationRun& run, const ContextPtr& ctx, DownloadTask task);

}  // namespace tarnholt::client
