#include "main/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::startup {
namespace {

void setOrUnset(const char* name, const std::string& value) {
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

TEST(Startup, HomeDirFollowsTheFallbackOrderAndIsCreated) {
    testing::TempDir dir;
    struct Case {
        std::string appData, userProfile, xdgData;
        std::string expectedBase;
    };
    const Case cases[] = {
        {dir.str() + "/roaming", dir.str() + "/profile", dir.str() + "/xdg",
         dir.str() + "/roaming"},
        {"", dir.str() + "/profile", dir.str() + "/xdg", dir.str() + "/profile"},
        {"", "", dir.str() + "/xdg", dir.str() + "/xdg"},
    };
    for (const auto& c : cases) {
        setOrUnset("AppData", c.appData);
        setOrUnset("USERPROFILE", c.userProfile);
        setOrUnset("XDG_DATA_HOME", c.xdgData);
        std::string home = getHomeDir();
        EXPECT_EQ(home, c.expectedBase + "/.tarnholt");
        EXPECT_TRUE(std::filesystem::is_directory(home)) << home;
    }
}

TEST(Startup, HomeDirThatCannotBeCreatedEndsTheProcess) {
    testing::TempDir dir;
    testing::WriteFile(dir / "file", "not a folder");
    ::setenv("AppData", (dir / "file").c_str(), 1);
    EXPECT_EXIT(getHomeDir(), ::testing::ExitedWithCode(1), "^Error create \\.tarnholt dir ");
}

TEST(Startup, FlagErrorsAreShownOrLoggedAndNeverStopStartUp) {
    auto helpFor = [](std::vector<std::string> args) {
        testing::LogCapture log;
        auto cl = ParseCommandLine("launcher", args);
        std::string title, text;
        handleFlagsError(
            [&](const std::string& t, const std::string& body) { title = t, text = body; },
            *cl.flags, cl.parseError);
        return std::make_tuple(cl.noUpdate, title, text, log.Messages());
    };

    auto [noUpdate, title, text, lines] = helpFor({"-h"});
    EXPECT_EQ(title, "Tarnholt Launcher");
    EXPECT_EQ(text,
              "Command line arguments:\n"
              "  -dir string\n    \toverride .tarnholt dir\n"
              "  -no-update\n    \tdisable update check\n");

    std::tie(noUpdate, title, text, lines) = helpFor({"-no-update", "-foo"});
    EXPECT_TRUE(noUpdate);
    EXPECT_EQ(text, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Error parse flags: flag provided but not defined: -foo");

    std::tie(noUpdate, title, text, lines) = helpFor({"-dir", "x"});
    EXPECT_EQ(text, "");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tarnholt::startup
