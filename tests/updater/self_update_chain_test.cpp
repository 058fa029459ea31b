// Real chains of self-updates: a copy of the probe program in a temporary
// folder updates itself from a loopback delivery service, restarts, and the
// new process ends the old one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "app/updater/kill_parent.h"
#include "app/updater/updater.h"
#include "platform/md5.h"
#include "support/child_process.h"
#include "support/fake_network.h"
#include "support/temp_dir.h"
#include "support/zlib_compress.h"

namespace tarnholt::updater {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::FakeNetwork;
using testing::ReadFile;
using testing::TempDir;

std::vector<std::string> ReadAllLines(ChildProcess& child) {
    std::vector<std::string> lines;
    while (auto line = child.ReadLine(60s)) lines.push_back(*line);
    return lines;
}

class SelfUpdateChain : public ::testing::Test {
protected:
    void SetUp() override {
        original_ = ReadFile(TARNHOLT_UPDATE_PROBE_PATH);
        exe_ = dir_ / "launcher";
        testing::WriteFile(exe_, original_);
        std::filesystem::permissions(exe_, std::filesystem::perms::owner_all);
        // Trailing bytes leave the program runnable and give it another sum.
        new_build_ = original_ + "\nnew build\n";
    }

    std::string Entry(const std::string& md5, const std::string& versions = "{}") {
        return R"([{"path":")" + LauncherEntryPath() + R"(","md5":")" + md5 + R"(","url":")" +
               cdn_.Base() + R"(/files/launcher","versions":)" + versions + "}]";
    }

    TempDir dir_;
    FakeNetwork cdn_;
    std::filesystem::path exe_;
    std::string original_, new_build_;
};

TEST_F(SelfUpdateChain, TheNewBuildReplacesTheOldAndEndsIt) {
    const std::string deflate = R"({"deflate":{"url":")" + cdn_.Base() + R"(/files/launcher.z"}})";
    cdn_.SetDocument("/3/launcher", 200, Entry(platform::Md5Hex(new_build_), deflate));
    cdn_.SetDocument("/files/launcher.z", 200, testing::ZlibCompress(new_build_));

    ChildProcess first(exe_.string(), {"-cdn", cdn_.Base(), "extra arg"});
    const auto lines = ReadAllLines(first);

    // The restart kept the arguments; Linux lets the old file go at once.
    const std::string args = "args [-cdn][" + cdn_.Base() + "][extra arg]";
    EXPECT_EQ(lines,
              (std::vector<std::string>{"counter 0", args, "updating", "finishing",
                                        "old file absent", "counter 1", args, "up to date"}));
    // The new process killed the one that started it.
    EXPECT_EQ(first.Wait(10s), 128 + SIGKILL);
    EXPECT_EQ(ReadFile(exe_), new_build_);
    EXPECT_FALSE(std::filesystem::exists(dir_ / ".launcher.new"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / ".launcher.old"));
    EXPECT_NE(first.Stderr().find("Forking new instance"), std::string::npos);
    EXPECT_NE(first.Stderr().find("Killed parent process pid"), std::string::npos)
        << first.Stderr();
    // Only the compressed copy was fetched.
    EXPECT_EQ(cdn_.RequestsTo("/files/launcher.z").size(), 1u);
    EXPECT_TRUE(cdn_.RequestsTo("/files/launcher").empty());
    EXPECT_EQ(cdn_.RequestsTo("/3/launcher").size(), 2u);
}

TEST_F(SelfUpdateChain, ASwapThatKeepsFailingStopsAtTheCounterLimit) {
    // The download never matches the listed sum, so every process restarts
    // the same old build with the counter one higher.
    cdn_.SetDocument("/3/launcher", 200, Entry(platform::Md5Hex("what the service promised")));
    cdn_.SetDocument("/files/launcher", 200, new_build_);

    ChildProcess first(exe_.string(), {"-cdn", cdn_.Base()});
    const auto lines = ReadAllLines(first);

    const std::string args = "args [-cdn][" + cdn_.Base() + "]";
    std::vector<std::string> expected;
    for (int counter = 0; counter <= 3; ++counter)
        expected.insert(expected.end(), {"counter " + std::to_string(counter), args, "updating",
                                         "finishing", "old file absent"});
    expected.insert(expected.end(), {"counter 4", args, "updating"});
    expected.push_back(
        "update failed: повторение процесса обновления более 3х раз, невозможно перезаписать файл");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ReadFile(exe_), original_);
    EXPECT_FALSE(std::filesystem::exists(dir_ / ".launcher.new"));
    // The fifth process refused before downloading.
    EXPECT_EQ(cdn_.RequestsTo("/files/launcher").size(), 4u);
    // Each failed swap says why before it restarts.
    EXPECT_NE(first.Stderr().find("self update error updated file has wrong checksum. Expected: " +
                                  platform::Md5Hex("what the service promised")),
              std::string::npos)
        << first.Stderr();
}

TEST_F(SelfUpdateChain, AnyValueOfTheVariableEndsTheParentAndRemovesTheOldFile) {
    cdn_.SetDocument("/3/launcher", 200, Entry(platform::Md5Hex(original_)));
    testing::WriteFile(dir_ / ".launcher.old", "left by an earlier update");

    // A shell stands in for the launcher that did the update.
    ChildProcess parent(
        "/bin/sh",
        {"-c", "\"$0\" \"$@\"; echo parent survived", exe_.string(), "-cdn", cdn_.Base()},
        {{kUpdateDoneVariable, "not a number"}});
    const auto lines = ReadAllLines(parent);

    EXPECT_EQ(lines, (std::vector<std::string>{"counter 0", "args [-cdn][" + cdn_.Base() + "]",
                                               "up to date"}));
    EXPECT_EQ(parent.Wait(10s), 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(dir_ / ".launcher.old"));
    EXPECT_NE(parent.Stderr().find("Removed old executable " + (dir_ / ".launcher.old").string()),
              std::string::npos)
        << parent.Stderr();
}

}  // namespace
}  // namespace tarnholt::updater
