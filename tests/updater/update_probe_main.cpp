// Stands in for the launcher in self-update tests: `-cdn URL` names the
// delivery service. It runs the start-up steps (end the parent, check), prints
// what it saw on standard output, and updates itself when an update is found.
#include <cstdio>
#include <string>
#include <vector>

#include "app/updater/kill_parent.h"
#include "app/updater/updater.h"
#include "hreq/request.h"

using namespace tarnholt;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string cdn;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-cdn") cdn = args[i + 1];

    updater::KillParent();
    std::printf("counter %d\n", updater::RestartCounter());
    std::fflush(stdout);

    updater::Updater updater({.home = "", .cdnBase = cdn, .args = args, .finish = [] {
                                 std::printf("finishing\n");
                                 std::fflush(stdout);
                             }});
    updater.ScheduleCheck();
    auto [available, err] = updater.GetCachedResult();
    if (err) {
        std::printf("check failed: %s\n", err->message().c_str());
        return 2;
    }
    if (!available) {
        std::printf("up to date\n");
        return 0;
    }
    std::printf("updating\n");
    std::fflush(stdout);
    auto updated = updater.UpdateAndRestart();
    std::printf("update failed: %s\n", updated ? "no failure" : updated.error().message().c_str());
    return 1;
}
