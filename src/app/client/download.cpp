// Download: one preparation run that brings a client's files on disk into
// line with the delivery service, from the file list to the clean-up.
#include <filesystem>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "logger/logger.h"

namespace tarnholt::client {

Status Client::Download() {
    if (!stateCAS(client::State::Idle, client::State::Preparing)) {
        if (State().State == client::State::Running) return {};
        return Fail("download in progress");
    }

    auto run = WithCancel(Context::Background());
    std::shared_ptr<client::snapshot> runSnapshot;
    Status result;
    try {
        result = downloadSteps(run, runSnapshot);
    } catch (const std::exception& fault) {
        result = Fail(Errorf("download client panic {}", fault.what()));
    } catch (...) {
        result = Fail("download client panic unknown fault");
    }
    // However the run ended: keep what was learnt, stop its requests, free the session.
    if (runSnapshot) runSnapshot->SaveSafe();
    run.cancel();
    stateSet(client::State::Idle);
    return result;
}

Status Client::downloadSteps(const CancelableContext& run,
                             std::shared_ptr<client::snapshot>& runSnapshot) {
    // The folder name comes from the catalogue: refuse a climbing one before
    // any folder is made or any snapshot read or deleted under it.
    if (auto safe = checkListedPath(Name); !safe)
        return Fail(Wrapf(safe.error(), "client {} download error: {}", Name));
    std::error_code ignored;
    std::filesystem::create_directories(PathFromUtf8(homePath(version)), ignored);
    std::filesystem::create_directories(PathFromUtf8(homePath(Name)), ignored);

    setCancel(run.cancel);
    downTotalBytes = 0;
    downBytes = 0;
    downFilesPlanned = 0;
    downFilesDone = 0;
    tasks.clear();

    runSnapshot = std::make_shared<client::snapshot>(Home, Name);
    runSnapshot->LoadSafe();
    snapshot = runSnapshot;

    const ContextPtr& ctx = run.ctx;
    Status err = loadFileList(ctx);
    if (err) err = downDownloadOneFile(ctx, Name + "/manifest.json");
    if (err) err = loadManifest();
    if (err) err = filterFiles(ctx);
    if (err) err = downPrepare(ctx);
    stateSet(client::State::Downloading);
    if (err) err = downProcessTasksBatch(ctx);
    stateSet(client::State::Finishing);
    if (err) err = downFinalize(ctx);

    setCancel(nullptr);
    tasks.clear();
    snapshot.reset();

    if (!err) return Fail(Wrapf(err.error(), "client {} download error: {}", Name));
    return {};
}

Status Client::downDownloadOneFile(const ContextPtr& ctx, const std::string& path) {
    auto entry = files.GetFile(path);
    if (!entry) return Fail(Errorf("no {} in cdn file list", path));
    auto md5 = snapshot->FileMd5(path);
    if (!md5) return Fail(Wrapf(md5.error(), "verifying file {}: {}", path));
    if (*md5 == entry->MD5) return {};

    downtask task;
    task.in = *entry;
    task.out = homePath(path);
    auto attempt = downDoTask(ctx, task);
    if (attempt.err) return Fail(*attempt.err);
    ++downFilesDone;
    return {};
}

}  // namespace tarnholt::client
