#include "platform/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/collected_output.h"
#include "support/temp_dir.h"

namespace tarnholt::platform {
namespace {

using Collect = testing::CollectedOutput;

ProcessOptions Shell(std::string script, std::shared_ptr<Writer> out = nullptr) {
    return ProcessOptions{"/bin/sh", {"-c", std::move(script)}, "", std::move(out)};
}

TEST(Process, ExitStatusTextIsDecimalThenHex) {
    EXPECT_EQ(ExitStatusText(1), "exit status 1");
    EXPECT_EQ(ExitStatusText(65535), "exit status 65535");
    EXPECT_EQ(ExitStatusText(65536), "exit status 0x10000");
    EXPECT_EQ(ExitStatusText(3221225781u), "exit status 0xc0000135");
}

TEST(Process, EndsAreReportedAsGoWordsThem) {
    struct Case {
        const char* script;
        const char* error;  // nullptr: a clean exit
        int64_t code;
    };
    const Case cases[] = {
        {"exit 0", nullptr, 0},
        {"exit 1", "exit status 1", 1},
        {"exit 255", "exit status 255", 255},
        {"kill -9 $$", "signal: killed", -1},
        {"kill -TERM $$", "signal: terminated", -1},
        {"kill -INT $$", "signal: interrupt", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto process = Process::Start(Shell(c.script));
        ASSERT_TRUE(process) << process.error().Message();
        Status status = (*process)->Wait();
        if (!c.error) {
            EXPECT_TRUE(status);
            continue;
        }
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().Message(), c.error);
        auto* exit = status.error().As<ExitError>();
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->code, c.code);
    }
}

TEST(Process, StdoutAndStderrShareOneStreamInOrder) {
    auto out = std::make_shared<Collect>();
    auto process = Process::Start(Shell("echo one; echo two >&2; echo three; echo four >&2", out));
    ASSERT_TRUE(process);
    ASSERT_TRUE((*process)->Wait());
    EXPECT_EQ(out->Get(), "one\ntwo\nthree\nfour\n");
}

TEST(Process, OnlyTheStandardStreamsAreInherited) {
    testing::TempDir dir;
    // Like an accepted connection: a descriptor without close-on-exec.
    const int leaked = ::dup(2);
    ASSERT_GE(leaked, 3);
    for (bool inherit_stdio : {false, true}) {
        SCOPED_TRACE(inherit_stdio ? "own streams" : "output pipe");
        auto listing = dir / (inherit_stdio ? "own.txt" : "pipe.txt");
        auto options =
            Shell("ls /proc/$$/fd > '" + listing.string() + "'", std::make_shared<Collect>());
        options.inherit_stdio = inherit_stdio;
        auto process = Process::Start(options);
        ASSERT_TRUE(process);
        ASSERT_TRUE((*process)->Wait());
        std::string fds = "\n" + testing::ReadFile(listing);
        EXPECT_NE(fds.find("\n1\n"), std::string::npos) << fds;
        EXPECT_EQ(fds.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << fds;
    }
    ::close(leaked);
}

TEST(Process, ArgumentsArriveUnsplitInTheWorkingDirectory) {
    testing::TempDir dir;
    auto out = std::make_shared<Collect>();
    const std::vector<std::string> args = {"a b", "\"quoted\" 'single'", "", "$HOME;*",
                                           "tab\there"};
    ProcessOptions options{
        "/bin/sh", {"-c", "pwd; for a in \"$@\"; do echo \"<$a>\"; done", "sh"}, dir.Str(), out};
    options.args.insert(options.args.end(), args.begin(), args.end());
    auto process = Process::Start(options);
    ASSERT_TRUE(process);
    ASSERT_TRUE((*process)->Wait());
    std::string expected = std::filesystem::canonical(dir.Path()).string() + "\n";
    for (const auto& a : args) expected += "<" + a + ">\n";
    EXPECT_EQ(out->Get(), expected);
}

TEST(Process, AddedVariablesJoinOrReplaceOurEnvironment) {
    ::setenv("TARNHOLT_PROCESS_TEST_KEPT", "ours", 1);
    ::setenv("TARNHOLT_PROCESS_TEST_SWAPPED", "ours", 1);
    auto out = std::make_shared<Collect>();
    ProcessOptions options = Shell(
        "echo $TARNHOLT_PROCESS_TEST_KEPT $TARNHOLT_PROCESS_TEST_SWAPPED "
        "$TARNHOLT_PROCESS_TEST_NEW;"
        "env | grep -c ^TARNHOLT_PROCESS_TEST_SWAPPED=",
        out);
    options.env = {"TARNHOLT_PROCESS_TEST_SWAPPED=theirs", "TARNHOLT_PROCESS_TEST_NEW=1"};
    ASSERT_TRUE(RunProcess(options));
    EXPECT_EQ(out->Get(), "ours theirs 1\n1\n");
    ::unsetenv("TARNHOLT_PROCESS_TEST_KEPT");
    ::unsetenv("TARNHOLT_PROCESS_TEST_SWAPPED");
}

TEST(Process, KillEndsAWaitingProcessAndFailsOnceItIsGone) {
    auto out = std::make_shared<Collect>();
    auto started = Process::Start(Shell("echo ready; exec sleep 60", out));
    ASSERT_TRUE(started);
    auto process = *started;
    Status waited;
    std::thread waiter([&] { waited = process->Wait(); });
    while (out->Get().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(process->Kill());
    waiter.join();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().Message(), "signal: killed");
    Status again = process->Kill();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Message(), "os: process already finished");
}

TEST(Process, StartFailuresNameTheCause) {
    testing::TempDir dir;
    const auto plain = dir / "plain";
    testing::WriteFile(plain, "#!/bin/sh\n");
    struct Case {
        ProcessOptions options;
        std::string error;
    };
    const Case cases[] = {
        {{plain.string(), {}, "", nullptr}, "fork/exec " + plain.string() + ": permission denied"},
        {{(dir / "none").string(), {}, "", nullptr},
         "fork/exec " + (dir / "none").string() + ": no such file or directory"},
        {{"/bin/sh", {}, (dir / "gone").string(), nullptr},
         "chdir " + (dir / "gone").string() + ": no such file or directory"},
    };
    for (const auto& c : cases) {
        auto process = Process::Start(c.options);
        ASSERT_FALSE(process) << c.error;
        EXPECT_EQ(process.error().Message(), c.error);
    }
}

class Refuse : public Writer {
public:
    Progress<std::size_t> Write(std::string_view block) override {
        return {block.size(), Fail("sink full")};
    }
};

TEST(Process, AFailingWriterIsTheErrorOfACleanExit) {
    auto process = Process::Start(Shell("echo hi", std::make_shared<Refuse>()));
    ASSERT_TRUE(process);
    Status status = (*process)->Wait();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message(), "sink full");
}

}  // namespace
}  // namespace tarnholt::platform
