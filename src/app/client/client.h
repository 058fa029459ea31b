// The game session: the working object of one catalogue entry from the press
// of Play to the end of the game. The preparation run, the manifest and the
// launch are methods of it, each in the file of its concern.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/client/download_task.h"
#include "app/client/launch.h"
#include "app/client/state.h"
#include "base/context.h"
#include "base/error.h"
#include "model/auth.h"
#include "model/catalogue.h"
#include "model/cdn.h"
#include "model/config.h"

namespace tarnholt::client {

struct Manifest;
class snapshot;

class Client : public std::enable_shared_from_this<Client> {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::string Id;    // catalogue identifier
    std::string Home;  // launcher home directory (UTF-8)
    std::string Name;  // the entry's "client": folder and delivery name
    std::string Host;
    int64_t Port = 0;
    model::ClientOptions Options;
    model::McAuth Auth;
    std::vector<model::ClientSwitch> Switches;
    std::string CdnBase;  // the delivery service the file list comes from

    // Found out by the preparation run.
    model::CdnFileList files;
    std::string jreName;
    std::string version;
    std::shared_ptr<Manifest> manifest;
    std::shared_ptr<client::snapshot> snapshot;
    std::vector<downtask> tasks;

    std::atomic<int64_t> downTotalBytes{0};
    std::atomic<int64_t> downBytes{0};
    // Files the plan asked for and files transferred so far in this run.
    std::atomic<int64_t> downFilesPlanned{0};
    std::atomic<int64_t> downFilesDone{0};
    std::once_flag redist;
    // Pause before a failed transfer is tried again; tests shorten it.
    std::chrono::milliseconds retryPause{1000};
    // A transfer attempt that waits this long for the network fails and is
    // retried; tests shorten it.
    std::chrono::milliseconds stallTimeout{30000};

    // Sets `next` only when the state is `expected`; the only ways into a busy
    // state from outside, so a run and a game never overlap.
    bool stateCAS(client::State expected, client::State next);
    void stateSet(client::State next);
    StateData State() const;
    void setCancel(std::function<void()> cancel);
    // Cancels a preparation run under way and waits up to `wait` for it to
    // end, its resume records and snapshot written; a running game is left
    // alone. False when a run was still going at the end of the wait.
    bool StopPreparation(std::chrono::milliseconds wait);

    // File list of the delivery service; nothing changes on failure.
    Status loadFileList(const ContextPtr& ctx);
    // Drops the files of switched-off features; needs the manifest loaded.
    Status filterFiles(const ContextPtr& ctx);
    // Reads and expands the client's manifest.json.
    Status loadManifest();

    // One preparation run: list, recipe, plan, transfers, extraction and
    // clean-up. Blocks until the run ends; the state is idle afterwards.
    Status Download();
    // Makes one listed file current at once, without resume or retries.
    Status downDownloadOneFile(const ContextPtr& ctx, const std::string& path);
    // The plan: a task for every listed file whose checksum differs.
    Status downPrepare(const ContextPtr& ctx);
    // Transfers every task, at most four at once; the first final error.
    Status downProcessTasksBatch(const ContextPtr& ctx);
    // One transfer attempt of `task` (its resume state may change).
    attemptResult downDoTask(const ContextPtr& ctx, downtask& task);
    // Extracts this run's archives and deletes files the clean-up rules forbid.
    Status downFinalize(const ContextPtr& ctx);

    // Starts the game and returns once it runs; a thread watches it to the
    // end. The session must be owned by a std::shared_ptr.
    Status Launch(std::optional<LaunchOptions> options = std::nullopt);
    // Full paths of the runtime's Java executable and VC++ installer, and
    // the JVM part of the command line, from the flattened file list.
    Result<std::string> getJavaExe(const model::CdnFileList& files) const;
    std::vector<std::string> getJvmArgs(const model::CdnFileList& files) const;
    Result<std::string> getRedistExe(const model::CdnFileList& files) const;

    // The effective state of every switch: the user's choice, else the default.
    std::map<std::string, bool> effectiveSwitches() const;
    // A file-list path ("/" separated, relative) as a full path on disk.
    std::string homePath(std::string_view relative) const;
    // Plans `entry` for transfer, picking up a resume record left for it.
    void addTask(const model::CdnFile& entry);

private:
    struct launchRun;
    Status launchSteps(const std::optional<LaunchOptions>& options);
    void waitGame(std::shared_ptr<launchRun> run);
    void installRedist(launchRun& run);

    Status downloadSteps(const CancelableContext& run,
                         std::shared_ptr<client::snapshot>& runSnapshot);
    Status removeForbiddenFiles();
    // Gives listed programs their run bits, fetched now or found without them.
    Status allowRunningListed();

    mutable std::mutex stateMu;
    client::State state = client::State::Idle;
    std::function<void()> cancel;
};

}  // namespace tarnholt::client
