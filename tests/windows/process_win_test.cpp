// Processes started through CreateProcessW: the command line each argument
// survives, one pipe for both streams, exit codes, added variables, killing.
#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/collected_output.h"
#include "windows_support.h"

namespace tarnholt::platform {
namespace {

using Collect = testing::CollectedOutput;

struct Ran {
    Status status;
    std::string output;
};

// RunProcess returns once the child has ended, so the output is complete when read. The options
// share the collector with this function, which is why it can still be read after they are moved
// away.
Ran RunProbe(std::vector<std::string> args, std::vector<std::string> env = {}) {
    auto out = std::make_shared<Collect>();
    ProcessOptions options{testing::EchoArgsPath(), std::move(args), "", out};
    options.env = std::move(env);
    Status status = RunProcess(std::move(options));
    return {status, out->Get()};
}

TEST(WindowsProcess, EveryArgumentArrivesExactlyAsGiven) {
    const std::vector<std::string> given = {
        "plain",         "two words",           "",
        "quote\"inside", "trailing\\",          "back\\\\slash \"q\"",
        "a\\\"b",        "Кириллица и пробел",  "tab\there",
        "%PATH%",        "caret^and&amp|pipe<>"};
    // The probe takes its mode from the first argument and does not echo it, so the expected text
    // covers the given ones alone: "two words" must come back as "[two words]" and the empty
    // argument as "[]".
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), given.begin(), given.end());
    auto result = RunProbe(args);
    ASSERT_TRUE(result.status) << result.status.error().Message();
    std::string expected;
    for (const auto& arg : given) expected += "[" + arg + "]\n";
    EXPECT_EQ(result.output, expected);
}

TEST(WindowsProcess, BothStreamsShareOnePipeAndTheExitCodeIsReported) {
    struct Case {
        const char* code;
        // 3221225781 is 0xc0000135, beyond a signed 32-bit int. The small code is expected in
        // decimal and this large one in hex.
        const char* text;
    } cases[] = {{"3", "exit status 3"}, {"3221225781", "exit status 0xc0000135"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto result = RunProbe({"exit", c.code});
        EXPECT_EQ(result.output, "out\nerr\n");
        ASSERT_FALSE(result.status);
        EXPECT_EQ(result.status.error().Message(), c.text);
    }
    auto clean = RunProbe({"exit", "0"});
    EXPECT_TRUE(clean.status);
}

TEST(WindowsProcess, AddedVariablesReachTheChild) {
    auto added = RunProbe({"env", "TARNHOLT_PROBE"}, {"TARNHOLT_PROBE=Привет мир"});
    ASSERT_TRUE(added.status);
    EXPECT_EQ(added.output, "Привет мир");
    // Without the addition the same name must be unset, which also shows that the first run left
    // nothing in this process's own environment.
    auto absent = RunProbe({"env", "TARNHOLT_PROBE"});
    EXPECT_EQ(absent.output, "(unset)");
}

TEST(WindowsProcess, AChildLearnsWhoStartedIt) {
    auto child = RunProbe({"parent"});
    ASSERT_TRUE(child.status);
    EXPECT_EQ(child.output, std::to_string(::GetCurrentProcessId()));
}

TEST(WindowsProcess, KillEndsAWaitingProcessAndFailsOnceItIsGone) {
    auto started = Process::Start({testing::EchoArgsPath(), {"sleep"}, "", nullptr});
    ASSERT_TRUE(started);
    auto process = *started;
    // Killing has to come before Wait, which would otherwise sit through the child's sleep. The
    // code 1 expected below is the one Kill ends the child with.
    ASSERT_TRUE(process->Kill());
    auto ended = process->Wait();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().Message(), "exit status 1");
    EXPECT_FALSE(process->Kill());
}

TEST(WindowsProcess, AProgramThatIsNotThereIsAStartFailure) {
    testing::WinTempDir dir;
    // The temporary folder is new, so the name cannot exist there.
    auto started = Process::Start({PathToUtf8(dir.Path() / "missing.exe"), {}, "", nullptr});
    ASSERT_FALSE(started);
    // rfind limited to position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(started.error().Message().rfind("fork/exec ", 0), 0u) << started.error().Message();
}

}  // namespace
}  // namespace tarnholt::platform
