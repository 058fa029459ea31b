// The Play button's backend against real parts: the catalogue on a fake
// network, files from a loopback delivery service, a shell script as the
// game's Java runtime and a real error-report sink.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "../client/transfer_server.h"
#include "app/client/session.h"
#include "app_fixture.h"
#include "json/json.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "report/report.h"
#include "support/report_sink.h"

namespace tarnholt::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records what the controller tells the interface.
class FakeShell : public ShellContext {
public:
    // Events can arrive from a thread other than the test's, so the list is changed under the lock
    // and waiting tests are woken.
    void Emit(const std::string& event, const nlohmann::json& data) override {
        std::lock_guard lock(mu_);
        events_.emplace_back(event, data);
        changed_.notify_all();
    }
    void Quit() override {
        std::lock_guard lock(mu_);
        ++quits_;
    }
    void ToForeground() override {}

    // The data values of the `nth` `event` sent; fails the test after a generous wait.
    nlohmann::json WaitFor(const std::string& event, int nth = 1) {
        std::unique_lock lock(mu_);
        nlohmann::json found;
        // Each check counts again from the first event, so one that came before the call is found
        // at once, and `nth` 2 means the second since the shell was made. After a timeout the
        // result stays null.
        bool seen = changed_.wait_for(lock, 60s, [&] {
            int count = 0;
            for (const auto& [name, data] : events_)
                if (name == event && ++count == nth) {
                    found = data;
                    return true;
                }
            return false;
        });
        if (!seen) ADD_FAILURE() << event << " never arrived";
        return found;
    }
    std::vector<std::string> Names() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> names;
        for (const auto& e : events_) names.push_back(e.first);
        return names;
    }
    int Quits() const {
        std::lock_guard lock(mu_);
        return quits_;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, nlohmann::json>> events_;
    int quits_ = 0;
};

// Client "a" has two enabled switches and a disabled one, which the crash report test relies on;
// "b" has no switches and a different recommended memory.
constexpr const char* kCatalogue = R"([
    {"id": "a", "name": "Dawn", "client": "dawn", "recommended_memory": 1024, "host": "play.example", "port": 25565,
     "switches": [{"id": "shaders", "enabled": true}, {"id": "maps", "enabled": true}, {"id": "hud", "enabled": false}]},
    {"id": "b", "name": "Dusk", "client": "dusk", "recommended_memory": 2048}
])";

// The size fields are filled in from the effective options, so a default start passes "--size
// 1000x600".
constexpr const char* kRecipe =
    R"({"main_class": "net.example.Main", "client_args": ["--size", "{{.Width}}x{{.Height}}"]})";

class ClientControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the current network, because AppFixture has already pointed the other
        // addresses at its fake server; only the delivery address is replaced.
        build::Network network = Net();
        network.cdn_base = server_.Url("");
        SetNetworkForTesting(network);
        fx_.net.SetDocument("/catalogue/a.json", 200, kCatalogue);
        fx_.SignInAndAuthorise("steve", {fx_.net.Base() + "/catalogue/a.json"});
        fx_.app->OnShellStartup(&shell_);
        // Makes "dusk" available in each test, while "dawn" is left for the tests to publish with
        // the game body they need.
        Publish("dusk");
    }

    void TearDown() override { report::Close(); }

    // The delivery service's list for `name`: its recipe and the runtime.
    // The runtime is put in place beforehand (executable, same checksum), so
    // the run finds it current and leaves it alone.
    void Publish(const std::string& name, const std::string& game_body = "exit 0",
                 std::vector<model::CdnFile> extra = {}) {
        model::ClientCdnResponse doc;
        doc.jre = "jre-17";
        doc.version = "1.20";
        doc.files.push_back(Served(name + "/manifest.json", kRecipe));
        // The script saves its arguments before it runs the body, so args.txt is written even when
        // the body fails or never returns by itself.
        const std::string java = "#!/bin/sh\necho \"$@\" > '" + (fx_.dir / "args.txt").string() +
                                 "'\n" + game_body + "\n";
        doc.files.push_back(Served("jre-17/bin/java", java));
        testing::WriteFile(fx_.dir / "jre-17/bin/java", java);
        fs::permissions(fx_.dir / "jre-17/bin/java", fs::perms::owner_all);
        for (auto& f : extra) doc.files.push_back(f);
        // Publishing a name again replaces its list.
        server_.Serve("/3/client/" + name, testing::ServedFile::Bytes(*json::Marshal(doc)));
    }

    // Serves the content and returns the matching list entry, so size and checksum agree with the
    // bytes. A test can later serve the same path differently, for instance held back, and keep
    // this entry.
    model::CdnFile Served(const std::string& path, const std::string& content) {
        model::CdnFile f;
        f.path = path;
        f.size = static_cast<int64_t>(content.size());
        f.md5 = platform::Md5Hex(content);
        f.url = server_.Url("/files/" + path);
        server_.Serve("/files/" + path, testing::ServedFile::Bytes(content));
        return f;
    }

    App& GetApp() { return *fx_.app; }
    // The id must be in the catalogue, as the result is dereferenced unchecked.
    model::Client Entry(const std::string& id) { return *GetApp().FindClient(id); }

    AppFixture fx_;
    testing::TransferServer server_;
    FakeShell shell_;
};

TEST_F(ClientControllerTest, FirstStartRunsTheGameWithTheRecommendedMemoryAndReportsItsEnd) {
    EXPECT_EQ(json::Marshal(GetApp().ClientState()).value(),
              R"({"client":"","state":"idle","download_bytes":0,"downloaded_bytes":0})");
    Publish("dawn");
    ASSERT_TRUE(GetApp().ClientRun("a"));

    // A null argument means that the game ended without an error. Waiting for it also makes sure
    // that args.txt is complete before it is read.
    EXPECT_TRUE(shell_.WaitFor("client:stop") == nlohmann::json::array({nullptr}));
    EXPECT_EQ(shell_.Names(), (std::vector<std::string>{"client:start", "client:stop"}));
    const std::string args = testing::ReadFile(fx_.dir / "args.txt");
    EXPECT_NE(args.find("-Xmx1024m"), std::string::npos) << args;
    EXPECT_NE(args.find("--size 1000x600"), std::string::npos) << args;

    auto state = GetApp().ClientState();
    EXPECT_EQ(state.client, "a");
    EXPECT_EQ(state.state, "idle");
    EXPECT_GT(state.downloaded_bytes, 0);
    // Starting a client also saves it as the last one used.
    EXPECT_NE(fx_.ConfigFile().find("\"last_client\": \"a\""), std::string::npos);
}

TEST_F(ClientControllerTest, CrashFilesAReportAndTellsTheInterface) {
    testing::ReportSink sink;
    ASSERT_TRUE(report::Init({.dsn = sink.Dsn("key", "7")}));
    // The game's credentials never leave the machine in its output.
    Publish("dawn", "echo 'it broke, session s-1 of tok-steve'; exit 1");
    // These values differ from the defaults of 1024 and 1000x600, so the report can only show them
    // if the saved options were used.
    model::ClientOptions saved;
    saved.memory = 2000;
    saved.full_screen = true;
    saved.width = 1280;
    saved.height = 720;
    saved.java_args = "-Dx=1";
    GetApp().ClientSetOptions("a", saved);
    ASSERT_TRUE(GetApp().ClientRun("a"));

    // A failed game sends an object here, where a normal end sends null.
    nlohmann::json stop = shell_.WaitFor("client:stop").at(0);
    ASSERT_TRUE(stop.is_object()) << stop.dump();
    EXPECT_EQ(stop["message"], "exit status 1");
    // Both the session "s-1" and the token "tok-steve" are replaced by "hidden"; the newline comes
    // from echo.
    EXPECT_EQ(stop["log"], "it broke, session hidden of hidden\n");
    const std::string event_id = stop["sentry_event_id"];
    EXPECT_EQ(event_id.size(), 32u);

    // Flushing first pushes the queued report out, so the sink can be read afterwards.
    ASSERT_TRUE(report::Flush(30s));
    ASSERT_TRUE(sink.WaitForRequests(1, 30s));
    const auto received = sink.Requests();
    const auto& items = received.at(0).envelope.items;
    nlohmann::json event;
    std::string attachment;
    // The event and the game's log travel as separate items of one envelope, so they are picked
    // out by type, and the log by its file name as well.
    for (const auto& item : items) {
        if (item.header["type"] == "event") event = nlohmann::json::parse(item.payload);
        if (item.header["type"] == "attachment" && item.header["filename"] == "client.log") {
            EXPECT_EQ(item.header["content_type"], "text/plain");
            attachment = item.payload;
        }
    }
    ASSERT_TRUE(event.is_object());
    SCOPED_TRACE(event.dump());
    EXPECT_EQ(event["event_id"], event_id);
    EXPECT_EQ(event["tags"]["client"], "a");
    EXPECT_EQ(event["tags"]["fullscreen"], "true");
    const auto& extra = event["extra"];
    EXPECT_EQ(extra["window_size"], "1280x720");
    EXPECT_EQ(extra["memory"], "2000");
    EXPECT_EQ(extra["max_memory"], std::to_string(client::MaxJavaMemory()));
    EXPECT_EQ(extra["java_args"], "-Dx=1");
    EXPECT_EQ(extra["home"], fx_.dir.Str());
    // Only enabled switches are listed, ordered by id: the catalogue has "shaders" before "maps",
    // and "hud" is off.
    EXPECT_EQ(extra["switches"], "maps, shaders");
    EXPECT_EQ(attachment, "it broke, session hidden of hidden\n");
}

TEST_F(ClientControllerTest, AGameThatEndsAfterTheLauncherObjectIsGoneIsLeftAlone) {
    Publish("dawn", "sleep 0.3; exit 1");
    ASSERT_TRUE(GetApp().ClientRun("a"));
    // The start must have been announced before the object goes away. The script's 0.3 second
    // sleep leaves time to destroy it while the game still runs.
    shell_.WaitFor("client:start");
    fx_.app.reset();

    // Polls for up to about 3 seconds (300 times 10 ms). The log belongs to the fixture, so it can
    // be read after the application object is gone.
    for (int i = 0; i < 300 && !fx_.log.Contains("Minecraft process exit error: exit status 1");
         ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fx_.log.Contains("Minecraft process exit error: exit status 1"));
    // Leaves time for a wrongly sent stop event to show up before the list is compared.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(shell_.Names(), std::vector<std::string>{"client:start"});
}

TEST_F(ClientControllerTest, CancellingARunningGameKillsItWithoutAReport) {
    testing::ReportSink sink;
    ASSERT_TRUE(report::Init({.dsn = sink.Dsn("key", "7")}));
    // With exec the sleep takes the shell's place, so killing the process ends the sleep itself
    // and leaves no child behind.
    Publish("dawn", "exec sleep 60");
    ASSERT_TRUE(GetApp().ClientRun("a"));
    // Read without waiting: when ClientRun returns, the game has already been started.
    EXPECT_EQ(GetApp().ClientState().state, "running");
    auto again = GetApp().ClientRun("a");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Message(), "already running");
    EXPECT_TRUE(fx_.log.Contains("Client a run error: already running"));

    ASSERT_TRUE(GetApp().ClientRunCancel());
    // A game killed on request counts as a normal end, so the argument is null although the
    // process did not exit by itself.
    EXPECT_TRUE(shell_.WaitFor("client:stop") == nlohmann::json::array({nullptr}));
    // Without the flush, an unwanted report could still be queued and the empty check would pass
    // too early.
    ASSERT_TRUE(report::Flush(30s));
    EXPECT_TRUE(sink.Requests().empty());
}

TEST_F(ClientControllerTest, StartingAnotherClientStopsTheRunningGame) {
    // Both lists share the runtime, so both must list the same script.
    Publish("dawn", "exec sleep 60");
    // Publish writes the one shared runtime file anew. If the bodies differed, the checksum in
    // dawn's list would no longer match the file on disk.
    Publish("dusk", "exec sleep 60");
    ASSERT_TRUE(GetApp().ClientRun("a"));
    ASSERT_TRUE(GetApp().ClientRun("b"));
    // The first stop belongs to "a", which the start of "b" ended; the second one, awaited below,
    // is b's after the cancel.
    EXPECT_TRUE(shell_.WaitFor("client:stop") == nlohmann::json::array({nullptr}));
    auto state = GetApp().ClientState();
    EXPECT_EQ(state.client, "b");
    EXPECT_EQ(state.state, "running");
    ASSERT_TRUE(GetApp().ClientRunCancel());
    EXPECT_TRUE(shell_.WaitFor("client:stop", 2) == nlohmann::json::array({nullptr}));
    // a's stop may come before or after b's start.
    auto names = shell_.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"client:start", "client:start", "client:stop",
                                               "client:stop"}));
}

TEST_F(ClientControllerTest, CancellingThePreparationEndsTheRunQuietly) {
    auto big = Served("dawn/big.bin", "payload");
    // Replaces the plain answer that Served has just set up with one that is held back, so the
    // download stays pending until the test lets it go.
    server_.Serve("/files/dawn/big.bin", [] {
        auto file = testing::ServedFile::Bytes("payload");
        file.hold_answer = true;
        return file;
    }());
    Publish("dawn", "exit 0", {big});

    // ClientRun blocks while it prepares the files, so it needs its own thread for the test to
    // cancel it.
    auto run = std::async(std::launch::async, [&] { return GetApp().ClientRun("a"); });
    ASSERT_TRUE(server_.WaitHeld("/files/dawn/big.bin"));
    EXPECT_EQ(GetApp().ClientState().state, "downloading");
    ASSERT_TRUE(GetApp().ClientRunCancel());
    // The result is collected before the file is released, which proves that the cancel ended the
    // run and not a finished download.
    auto result = run.get();
    server_.Release("/files/dawn/big.bin");
    // A cancelled preparation is a success to the caller, and since no game was started, no event
    // is sent.
    EXPECT_TRUE(result) << result.error().Message();
    EXPECT_EQ(GetApp().ClientState().state, "idle");
    EXPECT_TRUE(shell_.Names().empty());
}

TEST_F(ClientControllerTest, ShuttingDownStopsAPreparationResumablyAndLeavesAGameRunning) {
    const std::string content = testing::PatternBytes(6 << 20);
    auto big = Served("dawn/big.bin", content);
    testing::ServedFile held = testing::ServedFile::Bytes(content);
    held.accept_ranges = true;
    // The server stops after 2 MiB of the 6 MiB file, so the saved position is known exactly: 2 <<
    // 20 is 2097152.
    held.hold_after = 2 << 20;
    server_.Serve("/files/dawn/big.bin", held);
    Publish("dawn", "exec sleep 60", {big});

    auto run = std::async(std::launch::async, [&] { return GetApp().ClientRun("a"); });
    ASSERT_TRUE(server_.WaitHeld("/files/dawn/big.bin"));
    const fs::path partial = fx_.dir / "dawn/big.bin";
    // The server may have sent the bytes before they are on disk, so this waits up to 20 seconds
    // for the partial file to reach 2 MiB. The error code form of file_size does not throw while
    // the file is still missing.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until;) {
        std::error_code ec;
        if (fs::file_size(partial, ec) == 2u << 20) break;
        std::this_thread::sleep_for(5ms);
    }
    GetApp().OnShellShutdown(&shell_);
    // A wait of zero shows that shutdown returns only after the preparation has ended.
    EXPECT_EQ(run.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(GetApp().ClientState().state, "idle");
    // The note beside the partial file holds the checksum and the number of bytes saved, which is
    // what a later run needs to resume.
    EXPECT_EQ(testing::ReadFile(fx_.dir / "dawn/big.bin.download"),
              R"({"md5":")" + big.md5 + R"(","saved":2097152})");
    // Lifts the hold so that the next run can fetch the rest of the file and start the game.
    server_.Release("/files/dawn/big.bin");
    EXPECT_TRUE(run.get());

    // The game is a process of its own: shutting down leaves it running.
    ASSERT_TRUE(GetApp().ClientRun("a"));
    GetApp().OnShellShutdown(&shell_);
    EXPECT_EQ(GetApp().ClientState().state, "running");
    // Ends the game, which would otherwise sleep on for up to a minute after the test.
    ASSERT_TRUE(GetApp().ClientRunCancel());
    shell_.WaitFor("client:stop");
}

TEST_F(ClientControllerTest, CloseOnGameStartQuitsInsteadOfAnnouncingTheStart) {
    // Changes one field of the current settings, so the others are written back as they were.
    model::AppSettings settings = GetApp().AppGetSettings();
    settings.close_on_game_start = true;
    GetApp().AppSetSettings(settings);
    Publish("dawn");
    ASSERT_TRUE(GetApp().ClientRun("a"));
    // Checked without waiting, so the quit must have been requested by the time ClientRun returns.
    EXPECT_EQ(shell_.Quits(), 1);
    // The game still ends as usual.
    EXPECT_TRUE(shell_.WaitFor("client:stop") == nlohmann::json::array({nullptr}));
    EXPECT_EQ(shell_.Names(), std::vector<std::string>{"client:stop"});
}

TEST_F(ClientControllerTest, AClientFolderOutsideHomeIsNeitherLookedAtNorOpened) {
    // The folder lies beside the temporary home, in a place other runs may share, so the process
    // id keeps the names apart.
    const std::string outside = "escape-" + std::to_string(::getpid());
    const fs::path parent = fs::path(fx_.app->home).parent_path();
    // The folder has to exist: otherwise has_client_path would be false simply because nothing is
    // there, and the test would prove nothing.
    fs::create_directories(parent / outside);
    fx_.net.SetDocument("/catalogue/a.json", 200,
                        R"([{"id": "c", "name": "Out", "client": "../)" + outside +
                            R"(", "recommended_memory": 1024}])");
    // Loads the changed document, so that "c" can be found by the calls below.
    ASSERT_TRUE(GetApp().LoadClientList());
    auto opened = GetApp().ClientOpenDir("c");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Message(), "unsafe path ../" + outside + " in cdn file list");
    auto dialog = GetApp().ClientGetOptions("c");
    ASSERT_TRUE(dialog);
    // The dialog still opens for such a client and only reports that it has no folder, whereas
    // opening the folder is an error.
    EXPECT_FALSE(dialog->has_client_path);
    // Removed by hand, as it is outside the fixture's own folder.
    fs::remove_all(parent / outside);
}

TEST_F(ClientControllerTest, RefusalsAndMissingThings) {
    auto cancel = GetApp().ClientRunCancel();
    ASSERT_FALSE(cancel);
    EXPECT_EQ(cancel.error().Message(), "not running");

    auto unknown = GetApp().ClientRun("zzz");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().Message(), "no client zzz");
    EXPECT_TRUE(fx_.log.Contains("Client zzz run error: no client zzz"));
    EXPECT_FALSE(GetApp().ClientGetOptions("zzz"));
    // Saving options for an unknown id must not leave an entry in the configuration.
    GetApp().ClientSetOptions("zzz", {});
    EXPECT_EQ(GetApp().ConfigSnapshot().client_options.count("zzz"), 0u);

    // No client folder yet: nothing to show, no error.
    EXPECT_TRUE(GetApp().ClientOpenDir("a"));

    // "a" was a known client until now, so the refusal comes from the missing authorisation and
    // not from the lookup.
    GetApp().Logout();
    auto refused = GetApp().ClientRun("a");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "unauthorized");
}

TEST_F(ClientControllerTest, EffectiveOptionsClampWhatWasSaved) {
    struct Case {
        int64_t memory, width, height;
        int64_t want_memory, want_width, want_height;
    };
    // Row by row: 100 is raised to the minimum of 512; 10000 is cut to the maximum; 0 means
    // nothing chosen and takes the recommended 1024, within the maximum, while 200x100 is too
    // small and falls back to 1000x600; 600 with 300x260 is accepted unchanged.
    const int64_t max = client::MaxJavaMemory();
    const Case cases[] = {
        {100, 1280, 720, 512, 1280, 720},
        {10000, 1280, 720, max, 1280, 720},
        {0, 200, 100, std::min<int64_t>(1024, max), 1000, 600},
        {600, 300, 260, 600, 300, 260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        GetApp().UpdateConfig([&](model::Config& config) {
            config.client_options["a"] = {
                .memory = c.memory, .width = c.width, .height = c.height, .java_args = "-Dk"};
        });
        auto options = GetApp().ClientOptions(Entry("a"));
        EXPECT_EQ(options.memory, c.want_memory);
        EXPECT_EQ(options.width, c.want_width);
        EXPECT_EQ(options.height, c.want_height);
        EXPECT_EQ(options.java_args, "-Dk");
    }

    // Nothing saved: the recommendation as it is, neither raised nor capped.
    model::Client huge = Entry("b");
    // A new id makes sure that no saved options are found for this copy. Its 100000 then passes
    // through, unlike the 10000 saved above.
    huge.id = "unsaved";
    huge.recommended_memory = 100000;
    EXPECT_EQ(GetApp().ClientOptions(huge),
              (model::ClientOptions{.memory = 100000, .width = 1000, .height = 600}));
}

TEST_F(ClientControllerTest, SavedOptionsRoundTripThroughTheDialog) {
    GetApp().ClientSetOptions("a", {.memory = 1024,
                                    .full_screen = true,
                                    .width = 1000,
                                    .height = 600,
                                    .switches = {{"hud", true}}});
    // Memory equal to the recommendation is stored as 0, so the client keeps following the
    // catalogue if that value changes later.
    EXPECT_EQ(GetApp().ConfigSnapshot().client_options.at("a").memory, 0);
    EXPECT_NE(fx_.ConfigFile().find("\"hud\": true"), std::string::npos);

    // Creates the client's folder, which is what turns has_client_path to true below.
    fs::create_directories(fx_.dir / "dawn");
    auto dialog = GetApp().ClientGetOptions("a");
    ASSERT_TRUE(dialog) << dialog.error().Message();
    // The stored 0 is shown as the recommended 1024, capped by the maximum, and the default width
    // and height are left out. The doubled braces are fmt's way to write a literal one.
    EXPECT_EQ(
        json::Marshal(*dialog).value(),
        fmt::format(
            R"({{"config_options":{{"memory":{},"full_screen":true,"switches":{{"hud":true}}}},)"
            R"("max_ram":{},"has_client_path":true}})",
            std::min<int64_t>(1024, client::MaxJavaMemory()), client::MaxJavaMemory()));
}

}  // namespace
}  // namespace tarnholt::app
