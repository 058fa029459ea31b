// The game session: the working object of one catalogue entry from the press
// of Play to the end of the game. The preparation run's stages, the manifest
// and the launch are methods of it, each in the file of its concern; what one
// run works on is a PreparationRun that Download() makes.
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
#include "app/client/preparation_run.h"
#include "app/client/state.h"
#include "base/context.h"
#include "base/error.h"
#include "model/auth.h"
#include "model/catalogue.h"
#include "model/cdn.h"
#include "model/config.h"

namespace tarnholt::client {

struct Manifest;
class Snapshot;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Set by the owner before Play and not changed while a run or a game goes
    // on. The state and the cancel are behind `state_mu_`; a run's working
    // state is its own PreparationRun.
    std::string id;    // catalogue identifier
    std::string home;  // launcher home directory (UTF-8)
    std::string name;  // the entry's "client": folder and delivery name
    std::string host;
    int64_t port = 0;
    model::ClientOptions options;
    model::McAuth auth;
    std::vector<model::ClientSwitch> switches;
    std::string cdn_base;  // the delivery service the file list comes from

    // Found out by the preparation run, on its thread, while the state is
    // busy; read by the launch once the run has ended.
    model::CdnFileList files;
    std::string jre_name;
    std::string version;
    std::shared_ptr<Manifest> manifest;

    std::once_flag redist;
    // Pause before a failed transfer is tried again; tests shorten it.
    std::chrono::milliseconds retry_pause{1000};
    // A transfer attempt that waits this long for the network fails and is
    // retried; tests shorten it.
    std::chrono::milliseconds stall_timeout{30000};

    // Sets `next` only when the state is `expected`; the only ways into a busy
    // state from outside, so a run and a game never overlap.
    bool StateCas(client::State expected, client::State next);
    void StateSet(client::State next);
    StateData ReadState() const;
    // The run under way or the last one; null before the first.
    std::shared_ptr<const PreparationRun> LastRun() const;
    void SetCancel(std::function<void()> cancel);
    // Cancels a preparation run under way and waits up to `wait` for it to
    // end, its resume records and snapshot written; a running game is left
    // alone. False when a run was still going at the end of the wait.
    bool StopPreparation(std::chrono::milliseconds wait);

    // File list of the delivery service; nothing changes on failure.
    Status LoadFileList(const ContextPtr& ctx);
    // Drops the files of switched-off features; needs the manifest loaded.
    Status FilterFiles(const ContextPtr& ctx);
    // Reads and expands the client's manifest.json.
    Status LoadManifest();

    // One preparation run: list, recipe, plan, transfers, extraction and
    // clean-up. Blocks until the run ends; the state is idle afterwards.
    Status Download();
    // The stages of a run, each given the run's working state.
    // Makes one listed file current at once, without resume or retries.
    Status DownDownloadOneFile(const ContextPtr& ctx, PreparationRun& run, const std::string& path);
    // The plan: a task for every listed file whose checksum differs.
    Status DownPrepare(const ContextPtr& ctx, PreparationRun& run);
    // Transfers every task, at most four at once; the first final error.
    Status DownProcessTasksBatch(const ContextPtr& ctx, PreparationRun& run);
    // One transfer attempt of `task` (its resume state may change).
    AttemptResult DownDoTask(const ContextPtr& ctx, PreparationRun& run, DownloadTask& task);
    // Extracts this run's archives and deletes files the clean-up rules forbid.
    Status DownFinalize(const ContextPtr& ctx, PreparationRun& run);

    // Starts the game and returns once it runs; a thread watches it to the
    // end. The session must be owned by a std::shared_ptr.
    Status Launch(std::optional<LaunchOptions> options = std::nullopt);
    // Full paths of the runtime's Java executable and VC++ installer, and
    // the JVM part of the command line, from the flattened file list.
    Result<std::string> GetJavaExe(const model::CdnFileList& files) const;
    std::vector<std::string> GetJvmArgs(const model::CdnFileList& files) const;
    Result<std::string> GetRedistExe(const model::CdnFileList& files) const;

    // The effective state of every switch: the user's choice, else the default.
    std::map<std::string, bool> EffectiveSwitches() const;
    // A file-list path ("/" separated, relative) as a full path on disk.
    std::string HomePath(std::string_view relative) const;
    // Plans `entry` for transfer, picking up a resume record left for it.
    void AddTask(PreparationRun& run, const model::CdnFile& entry) const;

private:
    struct LaunchRun;
    Status LaunchSteps(const std::optional<LaunchOptions>& options);
    void WaitGame(std::shared_ptr<LaunchRun> run);
    void InstallRedist(LaunchRun& run);

    Status DownloadSteps(const CancelableContext& cancel, PreparationRun& run);
    Status RemoveForbiddenFiles();
    // Gives listed programs their run bits, fetched now or found without them.
    Status AllowRunningListed();

    mutable std::mutex state_mu_;
    client::State state_ = client::State::kIdle;
    std::function<void()> cancel_;
    // The current run, or the last one: its figures stay readable after it.
    std::shared_ptr<const PreparationRun> progress_;
};

}  // namespace tarnholt::client
