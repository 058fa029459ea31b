#include "main/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::startup {
namespace {

void SetOrUnset(const char* name, const std::string& value) {
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

TEST(Startup, HomeDirFollowsTheFallbackOrderAndIsCreated) {
    testing::TempDir dir;
    struct Case {
        std::string app_data, user_profile, xdg_data;
        std::string expected_base;
    };
    const Case cases[] = {
        {dir.Str() + "/roaming", dir.Str() + "/profile", dir.Str() + "/xdg",
         dir.Str() + "/roaming"},
        {"", dir.Str() + "/profile", dir.Str() + "/xdg", dir.Str() + "/profile"},
        {"", "", dir.Str() + "/xdg", dir.Str() + "/xdg"},
    };
    for (const auto& c : cases) {
        SetOrUnset("AppData", c.app_data);
        SetOrUnset("USERPROFILE", c.user_profile);
        SetOrUnset("XDG_DATA_HOME", c.xdg_data);
        std::string home = GetHomeDir();
        EXPECT_EQ(home, c.expected_base + "/.tarnholt");
        EXPECT_TRUE(std::filesystem::is_directory(home)) << home;
    }
}

TEST(Startup, HomeDirThatCannotBeCreatedEndsTheProcess) {
    testing::TempDir dir;
    testing::WriteFile(dir / "file", "not a folder");
    ::setenv("AppData", (dir / "file").c_str(), 1);
    EXPECT_EXIT(GetHomeDir(), ::testing::ExitedWithCode(1), "^Error create \\.tarnholt dir ");
}

TEST(Startup, FlagErrorsAreShownOrLoggedAndNeverStopStartUp) {
    auto help_for = [](std::vector<std::string> args) {
        testing::LogCapture log;
        auto cl = ParseCommandLine("launcher", args);
        std::string title, text;
        HandleFlagsError(
            [&](const std::string& t, const std::string& body) { title = t, text = body; },
            *cl.flags, cl.parse_error);
        return std::make_tuple(cl.no_update, title, text, log.Messages());
    };

    auto [noUpdate, title, text, lines] = help_for({"-h"});
    EXPECT_EQ(title, "Tarnholt Launcher");
    EXPECT_EQ(text,
              "Command line arguments:\n"
              "  -dir string\n    \toverride .tarnholt dir\n"
              "  -no-update\n    \tdisable update check\n");

    std::tie(noUpdate, title, text, lines) = help_for({"-no-update", "-foo"});
    EXPECT_TRUE(noUpdate);
    EXPECT_EQ(text, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Error parse flags: flag provided but not defined: -foo");

    std::tie(noUpdate, title, text, lines) = help_for({"-dir", "x"});
    EXPECT_EQ(text, "");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tarnholt::startup
