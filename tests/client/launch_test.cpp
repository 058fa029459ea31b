/*
 * Launches a real child process and checks its command line, output, end and effect on the
 * session's state. A shell script stands where the runtime's java would be, so the tests see
 * exactly which arguments and working directory the process receives. Launch returns once the
 * process has started; its end arrives later through the OnDone callback, which EndWatch turns
 * into a value the test can wait for. The other tests call the argument and runtime lookups
 * directly, without starting anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "app/client/manifest.h"
#include "app/client/session.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

// Leaves md5 unset, since the lookups here go by path.
model::CdnFile File(std::string path, std::vector<model::CdnFile> contents = {}) {
    model::CdnFile f;
    f.path = std::move(path);
    f.contents = std::move(contents);
    return f;
}

// An empty err means the game ended without an error, which includes a game stopped through
// cancel.
struct Ended {
    std::string output;
    std::optional<Error> err;
};

// The game's end as OnDone reports it; a generous bound keeps a hang visible.
class EndWatch {
public:
    // The callback holds its own reference to the promise, so it stays valid even if it runs after
    // a timed-out Wait and the EndWatch is gone. A promise can be fulfilled once, so use a new
    // EndWatch for each launch.
    LaunchOptions Options() {
        return LaunchOptions{[promise = promise_](std::string output, std::optional<Error> err) {
                                 promise->set_value(Ended{std::move(output), std::move(err)});
                             },
                             nullptr};
    }
    // Call once per object, because a second get_future on the same promise throws. On timeout the
    // test is marked failed but continues with an empty Ended.
    Ended Wait() {
        auto future = promise_->get_future();
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the game's end was never reported";
            return {};
        }
        return future.get();
    }

private:
    std::shared_ptr<std::promise<Ended>> promise_ = std::make_shared<std::promise<Ended>>();
};

// The members are public because the setup lambdas in StartFailuresLeaveTheSessionIdle reach them
// through a LaunchTest reference, which protected access would not allow.
class LaunchTest : public ::testing::Test {
public:
    void SetUp() override {
        session->home = home.Str();
        session->name = "dawn";
        session->jre_name = "jre-17";
        session->options.memory = 2048;
        session->auth.session = "s3cr3t-token";
        session->files = model::CdnFileList({
            File("jre-17/bin/java"),
            File("dawn/libs.zip", {File("a.jar"), File("b.jar")}),
            File("dawn/client.jar"),
            File("dawn/options.txt"),
        });
        auto manifest = std::make_shared<Manifest>();
        manifest->main_class = "net.example.Main";
        manifest->jvm_args = {"-Dfirst=1", "-Dsecond=two words"};
        // Repeats the value of auth.session, so the command line contains a token that the log has
        // to hide.
        manifest->client_args = {"--accessToken", "s3cr3t-token", "--width", "854"};
        manifest->classpath = {"dawn/libs/*.jar", "dawn/client.jar"};
        session->manifest = manifest;
        // The game runs in this directory, so it has to exist before Launch.
        fs::create_directories(home / "dawn");
    }

    // The runtime's "java": a shell script, started without a shell all the same.
    void Game(const std::string& body) {
        // The path must match the jre-17/bin/java entry in the file list, because the executable
        // is looked up there. Calling Game again replaces the script. The execute permission is
        // needed for the system to start it through its #! line.
        const fs::path java = home / "jre-17/bin/java";
        fs::create_directories(java.parent_path());
        testing::WriteFile(java, "#!/bin/sh\n" + body + "\n");
        fs::permissions(java, fs::perms::owner_all);
    }

    // Normalizes the text of the path without touching the disk, so it also works for jars that
    // are listed but never created.
    std::string At(const std::string& relative) {
        return (home.Path() / relative).lexically_normal().string();
    }

    testing::TempDir home;
    std::shared_ptr<Session> session = std::make_shared<Session>();
};

TEST_F(LaunchTest, CommandLineInOrderWithTheTokenHiddenInTheLog) {
    // Each argument is printed on its own line in angle brackets, so "-Dsecond=two words" shows up
    // as one argument and not two.
    Game("pwd; for a in \"$@\"; do echo \"<$a>\"; done");
    testing::LogCapture log;
    EndWatch end;
    ASSERT_TRUE(session->Launch(end.Options()));
    Ended ended = end.Wait();
    EXPECT_FALSE(ended.err);

    const std::string cp =
        At("dawn/libs/a.jar") + ":" + At("dawn/libs/b.jar") + ":" + At("dawn/client.jar");
    const std::vector<std::string> args = {"-Xmx2048m",
                                           "-cp",
                                           cp,
                                           "-Dfirst=1",
                                           "-Dsecond=two words",
                                           "net.example.Main",
                                           "--accessToken",
                                           "s3cr3t-token",
                                           "--width",
                                           "854"};
    std::string expected = fs::canonical(home / "dawn").string() + "\n";
    for (const auto& a : args) expected += "<" + a + ">\n";
    EXPECT_EQ(ended.output, expected);

    std::string logged = "Starting Minecraft dawn with args [" + At("jre-17/bin/java");
    for (const auto& a : args) logged += " " + (a == "s3cr3t-token" ? std::string("hidden") : a);
    EXPECT_TRUE(log.Contains(logged + "]")) << logged;
    // Searches for the start of the token, so a shortened copy in any message would be caught too.
    for (const auto& line : log.Messages())
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    EXPECT_TRUE(log.Contains("Minecraft process exit successfully"));
    // Read right after the end is reported, so the state must return to idle before OnDone runs.
    EXPECT_EQ(session->ReadState().state, State::kIdle);
}

TEST_F(LaunchTest, JvmArgsAddTheUsersArgumentsSplitAtEverySpace) {
    // Splitting at each space keeps the empty pieces: the leading space, the double space and the
    // trailing space each yield an empty argument, giving "", "-Da=1", "", "-Db", "".
    session->options.java_args = " -Da=1  -Db ";
    auto flat = session->files.Flatten();
    auto args = session->GetJvmArgs(flat);
    // Skips the memory limit, -cp and the class path, which come first.
    const std::vector<std::string> tail(args.begin() + 3, args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"-Dfirst=1", "-Dsecond=two words", "", "-Da=1", "",
                                              "-Db", ""}));

    // A file matched by two patterns is listed twice.
    session->manifest->classpath = {"dawn/client.jar", "dawn/*.jar"};
    EXPECT_EQ(session->GetJvmArgs(flat)[2], At("dawn/client.jar") + ":" + At("dawn/client.jar"));
}

TEST_F(LaunchTest, RuntimeLookupsStayInsideTheClientsRuntime) {
    struct Case {
        std::vector<std::string> paths;
        std::string java;  // empty: not found
    };
    // With jre_name set to jre-17, a java from another runtime is passed over even when it is
    // listed first, and the match is case-sensitive.
    const Case cases[] = {
        {{"jre-17/bin/java"}, "jre-17/bin/java"},
        {{"jre-8/bin/java", "jre-17/bin/java"}, "jre-17/bin/java"},
        {{"jre-17/bin/Java"}, ""},
        {{"jre-11/bin/java"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<model::CdnFile> files;
        for (const auto& p : c.paths) files.push_back(File(p));
        auto java = session->GetJavaExe(model::CdnFileList(files));
        if (c.java.empty()) {
            ASSERT_FALSE(java);
            EXPECT_EQ(java.error().Message(), "java.exe is not found for jre jre-17");
        } else {
            ASSERT_TRUE(java) << java.error().Message();
            EXPECT_EQ(*java, At(c.java));
        }
    }

    // The installer step is reachable only on Windows (a Linux exit code stops
    // at 255, far below the missing-DLL code), but its lookup is the same.
    auto missing = session->GetRedistExe(session->files.Flatten());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Message(), "redist exe not found");
    // The same rule applies here: the jre-8 copy comes first but is skipped.
    auto found = session->GetRedistExe(
        model::CdnFileList({File("jre-8/VC_redist.x64.exe"), File("jre-17/VC_redist.x64.exe")}));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, At("jre-17/VC_redist.x64.exe"));
}

TEST_F(LaunchTest, KeepsTheNewestOutputAndPassesAllOfItOn) {
    // 100,000 numbered bytes, written in pieces of varying size.
    Game("i=0; while [ $i -lt 10000 ]; do printf '%09d\\n' $i; i=$((i+1)); done");
    struct Sink : Writer {
        std::string all;  // only the copying thread writes; read after the end
        Progress<std::size_t> Write(std::string_view block) override {
            // Reports the whole block as taken, with no error.
            all += block;
            return {block.size(), {}};
        }
    };
    auto sink = std::make_shared<Sink>();
    EndWatch end;
    LaunchOptions options = end.Options();
    options.output_sink = sink;
    ASSERT_TRUE(session->Launch(options));
    Ended ended = end.Wait();
    ASSERT_EQ(sink->all.size(), 100000u);
    // The sink receives all 100,000 bytes, while the reported output keeps the last 65,536. It
    // starts at byte 34,464, in the middle of a line, so the cut ignores line ends.
    EXPECT_EQ(ended.output, sink->all.substr(100000 - 65536));
}

TEST_F(LaunchTest, HowTheGameEndedIsReported) {
    struct Case {
        const char* body;
        const char* error;
    };
    // A nonzero exit and a death by signal are worded differently. In the second case the shell
    // kills itself, which counts as an error because nobody called cancel.
    const Case cases[] = {
        {"echo bye; exit 1", "exit status 1"},
        {"kill -9 $$", "signal: killed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The same session is launched again for the second case, so a failed game must not block
        // the next start.
        Game(c.body);
        testing::LogCapture log;
        EndWatch end;
        ASSERT_TRUE(session->Launch(end.Options()));
        Ended ended = end.Wait();
        ASSERT_TRUE(ended.err);
        EXPECT_EQ(ended.err->Message(), c.error);
        EXPECT_TRUE(log.Contains(std::string("Minecraft process exit error: ") + c.error));
        EXPECT_EQ(session->ReadState().state, State::kIdle);
    }
}

TEST_F(LaunchTest, CancelStopsTheGameWithoutAnError) {
    // exec replaces the shell with sleep, so the kill hits sleep itself. Otherwise sleep could
    // outlive the shell and hold the output open.
    Game("echo started; exec sleep 60");
    struct Ready : Writer {
        std::promise<void> seen;
        bool once = false;
        Progress<std::size_t> Write(std::string_view block) override {
            // The flag guards the promise, because a second set_value would throw if output came
            // in more than one block.
            if (!once) seen.set_value();
            once = true;
            return {block.size(), {}};
        }
    };
    auto ready = std::make_shared<Ready>();
    auto seen = ready->seen.get_future();
    EndWatch end;
    LaunchOptions options = end.Options();
    options.output_sink = ready;
    ASSERT_TRUE(session->Launch(options));

    // A second start while the game runs is refused.
    auto again = session->Launch();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Message(), "already running");

    // Cancelling before the script has written could lose the "started" line expected below.
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto cancel = session->ReadState().cancel;
    ASSERT_TRUE(cancel);
    cancel();
    Ended ended = end.Wait();
    // The process is killed, but unlike the kill -9 case above this is the requested outcome and
    // not an error.
    EXPECT_FALSE(ended.err);
    EXPECT_EQ(ended.output, "started\n");

    // Cancelling a game already gone only tries, and says so.
    testing::LogCapture log;
    cancel();
    EXPECT_TRUE(log.Contains("Minecraft failed to kill process: os: process already finished"));
}

TEST_F(LaunchTest, StartFailuresLeaveTheSessionIdle) {
    struct Case {
        std::function<void(LaunchTest&)> setup;
        std::string error;
    };
    const std::string java = At("jre-17/bin/java");
    // Three points of failure: no matching runtime in the file list, a script the system refuses
    // to execute, and no manifest.
    const Case cases[] = {
        {[](LaunchTest& t) { t.session->jre_name = "jre-21"; },
         "launch client panic: java.exe is not found for jre jre-21"},
        {[](LaunchTest& t) {
             t.Game("exit 0");
             fs::permissions(t.home / "jre-17/bin/java", fs::perms::owner_read);
         },
         "fork/exec " + java + ": permission denied"},
        {[](LaunchTest& t) { t.session->manifest.reset(); },
         "launch client: the launch manifest is not loaded"},
    };
    for (const auto& c : cases) {
        // Run again for each case to restore the runtime name and manifest that an earlier case
        // changed.
        SetUp();
        c.setup(*this);
        auto started = session->Launch();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().Message(), c.error);
        EXPECT_EQ(session->ReadState().state, State::kIdle);
    }

    // A busy state other than running gets its own message, and the refused launch must leave that
    // state as it was.
    session->StateSet(State::kDownloading);
    auto busy = session->Launch();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().Message(), "client is not ready");
    EXPECT_EQ(session->ReadState().state, State::kDownloading);
}

}  // namespace
}  // namespace tarnholt::client
