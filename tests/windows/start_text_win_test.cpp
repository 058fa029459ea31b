// Text the launcher's entry reads from Windows: the command line and the
// variables that settle its home folder. A program with a narrow main gets
// them in the local code page; what reaches the start-up must be the UTF-8
// of what the user typed or the profile folder is called.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/path.h"
#include "platform/process.h"
#include "support/collected_output.h"
#include "windows_support.h"

namespace tarnholt::platform {
namespace {

struct ProbeRun {
    Status status;
    std::string output;
};

ProbeRun RunProbe(const std::string& program, std::vector<std::string> args,
                  std::vector<std::string> env) {
    auto out = std::make_shared<testing::CollectedOutput>();
    ProcessOptions options{program, std::move(args), "", out};
    options.env = std::move(env);
    Status status = RunProcess(std::move(options));
    return {status, out->Get()};
}

class WindowsStartText : public ::testing::Test {
protected:
    void SetUp() override {
        // The program itself in a folder with a Cyrillic name and a blank.
        const auto folder = dir_.Path() / PathFromUtf8("Лаунчер игры");
        std::filesystem::create_directories(folder);
        probe_ = PathToUtf8(folder / "tarnholt-start-probe.exe");
        std::filesystem::copy_file(PathFromUtf8(testing::BesideTests("tarnholt-start-probe.exe")),
                                   PathFromUtf8(probe_));
    }

    std::string Under(const std::string& name) const {
        return PathToUtf8(dir_.Path() / PathFromUtf8(name));
    }

    testing::WinTempDir dir_;
    std::string probe_;
};

TEST_F(WindowsStartText, HomeFolderAndArgumentsArriveAsUtf8) {
    const std::string app_data = Under("Данные");
    const std::string profile = Under("Профиль Ёжика");
    const std::string chosen = Under("Моя папка\\игра");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string home;
    } cases[] = {
        {"AppData first",
         {},
         {"AppData=" + app_data, "USERPROFILE=" + profile},
         app_data + "\\.tarnholt"},
        {"then USERPROFILE", {}, {"AppData=", "USERPROFILE=" + profile}, profile + "\\.tarnholt"},
        {"-dir wins", {"-dir", chosen, "-no-update"}, {"AppData=" + app_data}, chosen},
        {"quotes and slashes survive",
         {"-dir", chosen, "«кавычки» \"внутри\"", "конец\\", "a\\\\\"b"},
         {"AppData=" + app_data},
         chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = RunProbe(probe_, c.args, c.env);
        ASSERT_TRUE(run.status) << run.status.error().Message() << "\n" << run.output;
        std::string expected = "program " + probe_ + "\n";
        for (const std::string& arg : c.args) expected += "arg [" + arg + "]\n";
        expected += "home " + c.home + "\n";
        EXPECT_EQ(run.output, expected);
        if (c.args.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(c.home))) << c.home;
        }
    }
}

}  // namespace
}  // namespace tarnholt::platform
