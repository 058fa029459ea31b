/*
 * Copies a run's atomic counters into the state shown to the interface.
 */
#include "app/client/preparation_run.h"

#include <algorithm>

namespace tarnholt::client {

void PreparationRun::ReadProgress(StateData& data) const {
    const int64_t total = total_bytes.load();
    const int64_t received = received_bytes.load();
    // With 100 bytes planned and 120 received, both figures become 120.
    data.download_bytes = std::max(total, received);
    data.downloaded_bytes = received;
    data.files_planned = files_planned.load();
    data.files_done = files_done.load();
}

}  // namespace tarnholt::client
