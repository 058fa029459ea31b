// The launcher's own update: a background check of the running executable
// against the delivery service's launcher document at start-up, and on the
// interface's request the download, swap and restart.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "model/cdn.h"

namespace tarnholt::updater {

struct UpdaterOptions {
    std::string home;
    std::string cdn_base;
    // The process's arguments after its program name, handed to the new build.
    std::vector<std::string> args;
    // Runs just before the new build starts (closes the log file).
    std::function<void()> finish;
};

class Updater {
public:
    explicit Updater(UpdaterOptions options);
    // Waits for a check still under way.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts the check on a task of its own.
    void ScheduleCheck();
    // Waits for the check (no wait when none started) and gives whether an
    // update is available. A failure is handed out once; afterwards the
    // result reads as an available update.
    Result<bool> GetCachedResult();
    // Downloads, checks and swaps in the new build and runs it with our
    // arguments; the process ends when that run succeeds. Gives a failure
    // otherwise.
    Status UpdateAndRestart();

private:
    Result<bool> Check();
    Status Restart();

    UpdaterOptions options_;
    std::thread task_;
    std::mutex mu_;
    std::condition_variable checked_;
    bool checking_ = false;
    Result<bool> result_{false};
    std::optional<model::CdnFile> file_;
};

// The document entry of this build's executable: "launcher/OS-ARCH/NAME".
std::string LauncherEntryPath();

}  // namespace tarnholt::updater
