// Stands in for the launcher in self-update tests: `-cdn URL` names the
// delivery service. It runs the start-up steps (end the parent, check), prints
// what it saw on standard output, and updates itself when an update is found:
//   counter N          the restart counter this process was started with
//   args [A][B]...     its arguments, as the entry reads them
//   updating / finishing / old file STATE / up to date / update failed: TEXT
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/updater/kill_parent.h"
#include "app/updater/replace_executable.h"
#include "app/updater/updater.h"
#include "base/path.h"
#include "platform/process_arguments.h"
#include "platform/self_process.h"

using namespace tarnholt;

namespace {

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// What the swap left of the build it replaced: removed, or kept because the
// system holds a running executable's file (then it should be hidden).
std::string OldFileState() {
    auto exe = platform::ExecutablePath();
    if (!exe) return "unknown";
    const std::filesystem::path old = PathFromUtf8(updater::OldExecutablePath(*exe));
    std::error_code ec;
    if (!std::filesystem::exists(old, ec)) return "absent";
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(old.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
        return "hidden";
#endif
    return "kept";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    std::string cdn;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-cdn") cdn = args[i + 1];

    updater::KillParent();
    Line("counter " + std::to_string(updater::RestartCounter()));
    std::string given = "args ";
    for (const std::string& arg : args) given += "[" + arg + "]";
    Line(given);

    updater::Updater updater({.home = "", .cdn_base = cdn, .args = args, .finish = [] {
                                  Line("finishing");
                                  Line("old file " + OldFileState());
                              }});
    updater.ScheduleCheck();
    auto available = updater.GetCachedResult();
    if (!available) {
        Line("check failed: " + available.error().Message());
        return 2;
    }
    if (!*available) {
        Line("up to date");
        return 0;
    }
    Line("updating");
    auto updated = updater.UpdateAndRestart();
    Line("update failed: " + (updated ? std::string("no failure") : updated.error().Message()));
    return 1;
}
