// The working state of one preparation run. Session::Download makes one when
// the run starts and hands it to every stage; nothing outside the run reaches
// it except through Session::ReadState.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/client/download_task.h"
#include "app/client/state.h"

namespace tarnholt::client {

class Snapshot;

struct PreparationRun {
    // Written by the run's thread before the transfers start; the transfer
    // workers only read them, each its own task excepted.
    std::shared_ptr<Snapshot> snapshot;  // what is known of the files on disk
    std::vector<DownloadTask> tasks;     // the plan: every file to transfer

    // Progress, read by the interface at any moment.
    std::atomic<int64_t> total_bytes{0};     // what the plan expects over the network
    std::atomic<int64_t> received_bytes{0};  // received so far
    std::atomic<int64_t> files_planned{0};
    std::atomic<int64_t> files_done{0};

    // Copies the progress into `data`; the whole is never shown smaller than
    // what arrived (a file may be larger than listed).
    void ReadProgress(StateData& data) const;
};

}  // namespace tarnholt::client
