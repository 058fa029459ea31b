// Play through tarnholt-serve, as the interface drives it: sign-in, the run's
// preparation from a loopback delivery service, a shell script as the game's
// runtime, the start and stop events, and the error report of a failed game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "../client/transfer_server.h"

#include "play_network.h"
#include "serve_process.h"

namespace tarnholt {
namespace {

// Drives a served launcher through its HTTP bridge as far as running games, then checks the
// replies, the event stream, the error report and the files left on disk. Each test starts its own
// Serve whose TARNHOLT_NETWORK names the file written by the fixture's network, and signs in with
// Login and then Auth before the runs that should work. Member order matters: the network is built
// on the temp directory's path and the two references point into the network, so they must be
// declared after it.
class ServePlay : public ::testing::Test {
protected:
    // The checks are non-fatal, so a refused call is recorded and the test goes on. A call with no
    // HTTP reply arrives as code 0 and a null body, which the lookups turn into an object of nulls
    // instead of throwing. A missing result therefore reads the same as a null one.
    nlohmann::json Result(Serve& serve, const std::string& method, nlohmann::json args) {
        auto [code, body] = serve.Call(method, std::move(args));
        EXPECT_EQ(code, 200) << method;
        EXPECT_EQ(body["ok"], true) << method << " " << body.dump();
        return body["result"];
    }

    testing::TempDir user_;
    testing::PlayNetwork play_{user_.Path()};
    testing::FakeNetwork& net_ = play_.net;
    testing::ReportSink& sink_ = play_.sink;
};

TEST_F(ServePlay, AGameRunsToItsEndAndAFailedOneIsReported) {
    const std::string home = (user_ / "home").string();
    Serve serve({"-dir", home}, user_, {{"TARNHOLT_NETWORK", play_.network_file}});
    // Opened ahead of both runs, so that the waits and the final list of names can cover the
    // events of both.
    EventStream events(serve.port, serve.token);
    Result(serve, "Login", {"ann", "pw", true});
    Result(serve, "Auth", {"Ann"});

    EXPECT_EQ(Result(serve, "ClientRun", {"calm"}), nullptr);
    EXPECT_EQ(events.WaitFor("client:start"), nlohmann::json::array());
    // The stop event carries one argument: null after a clean end, an object describing the
    // failure otherwise.
    EXPECT_EQ(events.WaitFor("client:stop"), nlohmann::json::array({nullptr}));
    const std::string calm = home + "/calm";
    // The exact text pins the order of the command line, b.jar ahead of a.jar included. The game
    // itself gets the real session value; only what is shown or reported later has it hidden.
    EXPECT_EQ(testing::ReadFile(calm + "/args.txt"),
              "-Xmx1024m -cp " + calm + "/libs/b.jar:" + calm + "/libs/a.jar -Dgame.home=" + home +
                  " net.example.Main --username Ann --accessToken sess-9c1d77\n");
    EXPECT_EQ(Result(serve, "ClientState", nlohmann::json::array())["state"], "idle");

    EXPECT_EQ(Result(serve, "ClientRun", {"wild"}), nullptr);
    // The count runs from the start of the stream, so the stop of the first game is number 1 and
    // this one is number 2.
    nlohmann::json stop = events.WaitFor("client:stop", 2).at(0);
    ASSERT_TRUE(stop.is_object()) << stop.dump();
    EXPECT_EQ(stop["message"], "exit status 1");
    // One text for two places: the stop event and the attachment of the report must both hold it,
    // with the session value replaced by "hidden".
    const std::string shown_log = "crashed; was given -Xmx1536m -cp " + home +
                                  "/wild/libs/b.jar:" + home +
                                  "/wild/libs/a.jar -Dgame.home=" + home +
                                  " net.example.Main --username Ann --accessToken hidden\n";
    EXPECT_EQ(stop["log"], shown_log);
    const std::string event_id = stop["sentry_event_id"];
    EXPECT_EQ(events.Names(), (std::vector<std::string>{"client:start", "client:stop",
                                                        "client:start", "client:stop"}));

    // The report goes to a different server than the events, so having the stop event does not
    // prove that the report has landed.
    ASSERT_TRUE(sink_.WaitForRequests(1, 30s));
    nlohmann::json event;
    std::string attachment;
    // Kept in a named variable because the loop walks a member deep inside it, which must outlive
    // the loop.
    const auto received = sink_.Requests();
    for (const auto& item : received.at(0).envelope.items) {
        if (item.header["type"] == "event") event = nlohmann::json::parse(item.payload);
        if (item.header["type"] == "attachment" && item.header["filename"] == "client.log")
            attachment = item.payload;
    }
    // Still null if the envelope had no event item; stopping here keeps the lookups below from
    // piling up failures.
    ASSERT_TRUE(event.is_object());
    EXPECT_EQ(event["event_id"], event_id);
    EXPECT_EQ(event["tags"]["client"], "wild");
    EXPECT_EQ(event["tags"]["fullscreen"], "false");
    EXPECT_EQ(event["extra"]["window_size"], "1000x600");
    EXPECT_EQ(event["extra"]["memory"], "1536");
    EXPECT_EQ(event["extra"]["home"], home);
    EXPECT_EQ(attachment, shown_log);

    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.Wait(10s), 0);
    const std::string log = testing::ReadFile(home + "/launcher.log");
    // The log is read after the process has ended, so nothing is still to be written. It records
    // the game's arguments, which is why the session value and the account token are then searched
    // for.
    EXPECT_NE(log.find("Starting Minecraft wild with args ["), std::string::npos) << log;
    EXPECT_EQ(log.find("sess-9c1d77"), std::string::npos);
    EXPECT_EQ(log.find("tok-ann-5f2e"), std::string::npos);
}

TEST_F(ServePlay, BoundMethodsAnswerAsTheInterfaceExpects) {
    const std::string home = (user_ / "home").string();
    Serve serve({"-dir", home}, user_, {{"TARNHOLT_NETWORK", play_.network_file}});
    // Called before any sign-in on purpose; moving Login up would lose this case.
    auto [code, unauthorised] = serve.Call("ClientRun", {"calm"});
    EXPECT_EQ(unauthorised, nlohmann::json::parse(R"({"ok":false,"error":"unauthorized"})"));
    // A call without arguments needs json::array(), since empty braces would make a null.
    EXPECT_EQ(serve.Call("ClientRunCancel", nlohmann::json::array()).second,
              nlohmann::json::parse(R"({"ok":false,"error":"not running"})"));
    EXPECT_EQ(serve.Call("UpdateAndRestart", nlohmann::json::array()).second,
              nlohmann::json::parse(R"({"ok":false,"error":"no file to update"})"));

    Result(serve, "Login", {"ann", "pw", true});
    Result(serve, "Auth", {"Ann"});
    nlohmann::json options = Result(serve, "ClientGetOptions", {"wild"});
    EXPECT_EQ(options["config_options"]["memory"], 1536);
    EXPECT_EQ(options["has_client_path"], false);
    // The whole options object is sent back with one field changed, then read again to show that
    // the change was kept.
    options["config_options"]["java_args"] = "-Dx=1";
    EXPECT_EQ(Result(serve, "ClientSetOptions", {"wild", options["config_options"]}), nullptr);
    EXPECT_EQ(Result(serve, "ClientGetOptions", {"wild"})["config_options"]["java_args"], "-Dx=1");
    // A client never prepared has no folder to open: nothing happens.
    EXPECT_EQ(Result(serve, "ClientOpenDir", {"wild"}), nullptr);
}

TEST_F(ServePlay, StoppingDuringADownloadEndsAtOnceAndLeavesItResumable) {
    // 6 MiB in all, of which the server sends 2 MiB (2 << 20 = 2097152 bytes) before it holds the
    // transfer.
    const std::string content = testing::PatternBytes(6 << 20);
    testing::TransferServer files;
    testing::ServedFile held = testing::ServedFile::Bytes(content);
    held.accept_ranges = true;
    held.hold_after = 2 << 20;  // and nothing more until released
    files.Serve("/big.bin", held);
    model::CdnFile big;
    big.path = "calm/big.bin";
    big.size = static_cast<int64_t>(content.size());
    big.md5 = platform::Md5Hex(content);
    big.url = files.Url("/big.bin");
    play_.Publish("calm", "exit 0", {big});

    const std::string home = (user_ / "home").string();
    Serve serve({"-dir", home}, user_, {{"TARNHOLT_NETWORK", play_.network_file}});
    Result(serve, "Login", {"ann", "pw", true});
    Result(serve, "Auth", {"Ann"});
    // Made on another thread because the call is still open while the download is held.
    auto run = std::async(std::launch::async, [&] { return serve.Call("ClientRun", {"calm"}); });
    ASSERT_TRUE(files.WaitHeld("/big.bin"));
    // The server having sent 2 MiB does not mean they are on disk yet. Polling until the file has
    // exactly that size makes the saved count below predictable; after 20 seconds the test goes on
    // regardless.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until;) {
        std::error_code ec;
        // With an error code, a file that does not exist yet gives a size that cannot match
        // instead of an exception.
        if (std::filesystem::file_size(home + "/calm/big.bin", ec) == 2u << 20) break;
        std::this_thread::sleep_for(5ms);
    }

    // Not a wait for the held transfer: the run is stopped and recorded.
    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.Wait(20s), 0);
    // The record holds the checksum of the whole file, not of the part, and the 2097152 bytes
    // already saved.
    EXPECT_EQ(testing::ReadFile(home + "/calm/big.bin.download"),
              R"({"md5":")" + big.md5 + R"(","saved":2097152})");
    // Released only after the exit was checked, so the held transfer cannot have helped the
    // process to end.
    files.Release("/big.bin");
    run.wait();
}

}  // namespace
}  // namespace tarnholt
