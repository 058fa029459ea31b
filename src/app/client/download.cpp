// Download: one preparation run that brings a client's files on disk into
// line with the delivery service, from the file list to the clean-up.
#include <filesystem>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "app/client/session.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "logger/logger.h"

namespace tarnholt::client {

Status Session::Download() {
    if (!StateCas(client::State::kIdle, client::State::kPreparing)) {
        if (ReadState().state == client::State::kRunning) return {};
        return Fail("download in progress");
    }

    auto cancel = WithCancel(Context::Background());
    auto run = std::make_shared<PreparationRun>();
    {
        std::lock_guard lock(state_mu_);
        progress_ = run;
    }
    Status result;
    try {
        result = DownloadSteps(cancel, *run);
    } catch (const std::exception& fault) {
        result = Fail(Errorf("download client panic {}", fault.what()));
    } catch (...) {
        result = Fail("download client panic unknown fault");
    }
    // However the run ended: keep what was learnt, stop its requests, free the session.
    if (run->snapshot) run->snapshot->SaveSafe();
    cancel.cancel();
    // Only the figures outlive the run: the plan and the snapshot of a large
    // client are not held while the game runs.
    run->tasks.clear();
    run->tasks.shrink_to_fit();
    run->snapshot.reset();
    StateSet(client::State::kIdle);
    return result;
}

Status Session::DownloadSteps(const CancelableContext& cancel, PreparationRun& run) {
    // The folder name comes from the catalogue: refuse a climbing one before
    // any folder is made or any snapshot read or deleted under it.
    TARNHOLT_RETURN_IF_ERROR(CheckListedPath(name), "client {} download error: {}", name);
    std::error_code ignored;
    std::filesystem::create_directories(PathFromUtf8(HomePath(version)), ignored);
    std::filesystem::create_directories(PathFromUtf8(HomePath(name)), ignored);

    SetCancel(cancel.cancel);
    run.snapshot = std::make_shared<client::Snapshot>(home, name);
    run.snapshot->LoadSafe();

    const ContextPtr& ctx = cancel.ctx;
    // The state passes through each stage even after a failure, so the
    // interface never stays on a stage that is over.
    Status so_far = LoadFileList(ctx);
    if (so_far) so_far = DownDownloadOneFile(ctx, run, name + "/manifest.json");
    if (so_far) so_far = LoadManifest();
    if (so_far) so_far = FilterFiles(ctx);
    if (so_far) so_far = DownPrepare(ctx, run);
    StateSet(client::State::kDownloading);
    if (so_far) so_far = DownProcessTasksBatch(ctx, run);
    StateSet(client::State::kFinishing);
    if (so_far) so_far = DownFinalize(ctx, run);

    SetCancel(nullptr);

    TARNHOLT_RETURN_IF_ERROR(std::move(so_far), "client {} download error: {}", name);
    return {};
}

Status Session::DownDownloadOneFile(const ContextPtr& ctx, PreparationRun& run,
                                    const std::string& path) {
    auto entry = files.GetFile(path);
    if (!entry) return Fail(Errorf("no {} in cdn file list", path));
    TARNHOLT_ASSIGN_OR_RETURN(auto md5, run.snapshot->FileMd5(path), "verifying file {}: {}", path);
    if (md5 == entry->md5) return {};

    DownloadTask task;
    task.in = *entry;
    task.out = HomePath(path);
    TARNHOLT_RETURN_IF_ERROR(DownDoTask(ctx, run, task).status);
    ++run.files_done;
    return {};
}

}  // namespace tarnholt::client
