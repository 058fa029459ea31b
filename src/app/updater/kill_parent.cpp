/*
 * Lets a launcher started by a self-update finish that update: it ends the parent process, waits
 * for it, then deletes the old executable the parent was running from. An environment variable
 * triggers this and carries the restart counter, which RestartCounter reports afterwards.
 * KillParent must therefore run before RestartCounter is asked.
 */
#include "app/updater/kill_parent.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/updater/replace_executable.h"
#include "base/path.h"
#include "logger/logger.h"
#include "platform/other_process.h"
#include "platform/self_process.h"

namespace tarnholt::updater {
namespace {

std::atomic<int> restart_counter{0};

constexpr auto kParentWaitLimit = std::chrono::seconds(10);

// Go's Atoi: an optional sign, then decimal digits only.
bool ParseCounter(std::string_view text, int& out) {
    // from_chars accepts a minus but not a plus, so the plus is dropped first: "+3" gives 3.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // Requiring ptr to reach the end rejects text such as "3x"; a number too large for int is
    // reported through ec.
    return ec == std::errc() && ptr == end && !text.empty();
}

void RemoveOldExecutable() {
    auto exe = platform::ExecutablePath();
    if (!exe) return;
    const std::string old = OldExecutablePath(*exe);
    std::error_code ec;
    // Having no old file is normal and is not logged.
    if (!std::filesystem::exists(PathFromUtf8(old), ec)) return;
    if (std::filesystem::remove(PathFromUtf8(old), ec); ec)
        TLOG("Remove old executable {}: remove {}: {}", old, old, ec.message());
    else
        TLOG("Removed old executable {}", old);
}

// The order matters, because Windows will not delete the file of a running program. If the parent
// cannot be opened or killed, the old executable is left alone.
void EndParent(int pid) {
    auto parent = platform::OtherProcess::Open(pid);
    if (!parent) {
        TLOG("Find parent process pid {}: {}", pid, parent.error());
        return;
    }
    if (auto killed = (*parent)->Kill(); !killed) {
        TLOG("Kill parent process pid {}: {}", pid, killed.error());
        return;
    }
    // Past the limit the parent is left to end on its own time.
    if (auto waited = (*parent)->WaitFor(kParentWaitLimit); !waited)
        TLOG("Wait parent process pid {}: {}", pid, waited.error());
    TLOG("Killed parent process pid {}", pid);
    RemoveOldExecutable();
}

}  // namespace

void KillParent() {
    const int parent = platform::ParentPid();
    const auto value = platform::GetEnv(kUpdateDoneVariable);
    // On Unix a parent pid of 1 means the real parent has already ended and init took this process
    // over, so there is nothing to kill.
    if (parent != 1 && value && !value->empty()) {
        int counter = 0;
        // An unreadable counter leaves the count at 0, but the parent is still ended.
        if (ParseCounter(*value, counter)) restart_counter = counter;
        EndParent(parent);
    }
    // Cleared in every case, so that processes started from here do not inherit it and end their
    // own parent.
    platform::UnsetEnv(kUpdateDoneVariable);
}

int RestartCounter() {
    return restart_counter;
}

}  // namespace tarnholt::updater
