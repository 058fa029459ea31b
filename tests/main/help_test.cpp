// -h as a user types it at a terminal, to the real programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

TEST(Help, TheServerAnswersAndStartsNothingTheLauncherAnswersWithoutADisplay) {
    testing::TempDir user;
    const std::string home = (user / "home").string();
    const std::string flags =
        "Command line arguments:\n  -dir string\n    \toverride .tarnholt dir\n";
    {
        testing::ChildProcess serve(TARNHOLT_SERVE_PATH, {"-dir", home, "-h"},
                                    {{"XDG_CONFIG_HOME", user.Str()}});
        std::string out;
        while (auto line = serve.ReadLine(20s)) out += *line + "\n";
        EXPECT_EQ(serve.Wait(20s), 0);
        EXPECT_TRUE(out.starts_with("usage: tarnholt-serve [flags]\n" + flags)) << out;
        EXPECT_NE(out.find("  -listen string\n"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(home));
    }
    {
        // Without the lock's hand-over, which another launcher of the test run could take.
        testing::ChildProcess launcher(TARNHOLT_LAUNCHER_PATH, {"-dir", home, "-h"},
                                       {{"XDG_CONFIG_HOME", user.Str()},
                                        {"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"TARNHOLT_AUTOMATION", "1"}});
        while (launcher.ReadLine(20s)) {
        }
        EXPECT_TRUE(launcher.Wait(20s).has_value());
        EXPECT_TRUE(launcher.Stderr().starts_with(flags)) << launcher.Stderr();
    }
}

}  // namespace
}  // namespace tarnholt
