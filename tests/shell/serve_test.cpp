// tarnholt-serve as a user meets it: a real process on loopback.
#include <httplib.h>
#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "serve_process.h"
#include "support/child_process.h"
#include "support/fake_network.h"
#include "support/temp_dir.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

// Checks the server from outside: what it writes on a first start, what it refuses, how it treats
// bad flags, and a player's way from sign-in to sign-out. Each test has its own temp directory and
// process, talks to it over HTTP and reads the files in its home directory. Each also ends the
// process, by SIGTERM or by the quit request, and expects exit status 0. The text below is
// compared byte for byte, so tabs, key order, the nulls and the missing final newline all matter.
constexpr const char* kDefaultConfig =
    "{\n"
    "\t\"auto_login\": false,\n"
    "\t\"close_on_game_start\": false,\n"
    "\t\"insecure_https\": false,\n"
    "\t\"accounts\": null,\n"
    "\t\"last_account\": \"\",\n"
    "\t\"last_client\": \"\",\n"
    "\t\"extra_clients\": null,\n"
    "\t\"client_options\": {}\n"
    "}";

TEST(Serve, FirstStartWritesDefaultsAndStartupLinesThenServesSettings) {
    testing::TempDir user;
    // Two levels are missing, so the start has to create the parent as well.
    std::string home = (user / "new/home").string();  // does not exist yet
    Serve serve({"-dir", home}, user);

    // Read without waiting: Serve returns once the serving line is out, so the defaults and the
    // startup lines must be on disk before that line is printed.
    EXPECT_EQ(testing::ReadFile(home + "/launcher.json"), kDefaultConfig);
    std::string log = testing::ReadFile(home + "/launcher.log");
    // The start of a log line: date, time, then a lower-case source file name with its line
    // number. The three searches below share it.
    std::string prefix = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [a-z_]+\.cpp:\d+: )";
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            prefix +
            R"(Starting Tarnholt Launcher version [0-9a-f]{7}, built on dev with args \[-dir )" +
            home + R"(\]\n)")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(prefix + "Home dir: " + home + "\n"))) << log;
    // Asks for a non-empty system name and a memory figure that is not zero.
    EXPECT_TRUE(
        std::regex_search(log, std::regex(prefix + R"(OS: Linux \S.*, Max RAM: [1-9]\d* MB\n)")))
        << log;

    // The reply has just these two settings, not the rest of the configuration file.
    auto [code, got] = serve.Call("AppGetSettings", nlohmann::json::array());
    EXPECT_EQ(code, 200);
    EXPECT_EQ(got, nlohmann::json::parse(
                       R"({"ok":true,"result":{"auto_login":false,"close_on_game_start":false}})"));

    // The outer braces make the argument list; the inner ones become an object, because each
    // element is a pair that starts with a string.
    auto [setCode, set] =
        serve.Call("AppSetSettings", {{{"auto_login", true}, {"close_on_game_start", true}}});
    EXPECT_EQ(setCode, 200);
    EXPECT_EQ(set["ok"], true);
    // Looks at the file as soon as the reply is in, so the change must have been saved by then and
    // not at exit.
    EXPECT_NE(testing::ReadFile(home + "/launcher.json").find("\"auto_login\": true"),
              std::string::npos);
    EXPECT_EQ(serve.Call("AppGetSettings", nlohmann::json::array()).second["result"],
              nlohmann::json::parse(R"({"auto_login":true,"close_on_game_start":true})"));

    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.Wait(10s), 0);
}

TEST(Serve, RefusesWrongTokensAndBadCallsWithoutRunningThem) {
    testing::TempDir user;
    std::string home = (user / "home").string();
    Serve serve({"-dir", home}, user);
    auto client = serve.Client();

    EXPECT_EQ(client.Get("/")->status, 403);
    // Has the form of a real token, 32 hex digits, but is not the one this process printed.
    EXPECT_EQ(client.Get("/?token=" + std::string(32, '0'))->status, 403);
    // A valid method and arguments without the header, so the missing token is the only ground for
    // refusal.
    EXPECT_EQ(
        client.Post("/bridge/call", R"({"method":"AppGetSettings","args":[]})", "application/json")
            ->status,
        403);
    EXPECT_EQ(client.Get("/bridge/events")->status, 403);
    // The page takes the token from its address, while bridge and shell requests carry it in a
    // header.
    auto page = client.Get("/?token=" + serve.token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);

    auto [unknownCode, unknown] = serve.Call("NoSuchMethod", nlohmann::json::array());
    // A call that cannot be made is a 400. A method that runs and fails answers 200 with ok false,
    // as the last test shows.
    EXPECT_EQ(unknownCode, 400);
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_FALSE(unknown["error"].get<std::string>().empty());

    std::string before = testing::ReadFile(home + "/launcher.json");
    // An argument of the wrong type, then none at all. The file is compared with the copy taken
    // before, to show that neither call changed it.
    EXPECT_EQ(serve.Call("AppSetSettings", {"not settings"}).first, 400);
    EXPECT_EQ(serve.Call("AppSetSettings", nlohmann::json::array()).first, 400);
    EXPECT_EQ(testing::ReadFile(home + "/launcher.json"), before);

    auto opened = client.Post("/shell/open", {{"X-Bridge-Token", serve.token}},
                              R"({"url":"https://example.invalid/help"})", "application/json");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    // Ends the process by request instead of by signal; the exit status must be 0 all the same.
    auto quit =
        client.Post("/shell/quit", {{"X-Bridge-Token", serve.token}}, "", "application/json");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->status, 200);
    EXPECT_EQ(serve.process.Wait(10s), 0);
    // Read after the exit, when the log is complete.
    EXPECT_NE(testing::ReadFile(home + "/launcher.log")
                  .find("open external: https://example.invalid/help"),
              std::string::npos);
}

TEST(Serve, FlagProblemsAreReportedAndStartUpCarriesOn) {
    testing::TempDir user;
    std::string home = (user / "home").string();
    {
        // Parsing stops at -foo, so the -dir after it has no effect. That Serve can be constructed
        // at all shows that the start went on.
        Serve serve({"-no-update", "-foo", "-dir", "ignored"}, user);
        serve.process.Signal(SIGTERM);
        EXPECT_EQ(serve.process.Wait(10s), 0);
        // -dir came after the bad flag: the default home in AppData is used.
        std::string log = testing::ReadFile(user / ".tarnholt/launcher.log");
        EXPECT_NE(log.find("Error parse flags: flag provided but not defined: -foo"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Home dir: " + (user / ".tarnholt").string()), std::string::npos) << log;
    }
}

TEST(Serve, APlayerSignsInIsAuthorisedListsTheCatalogueAndSignsOut) {
    testing::TempDir user;
    testing::FakeNetwork net;
    // This account needs a second step, so Login alone answers "mfa" and the code 424242 finishes
    // the sign-in.
    net.AddAccount({"ann", "pw", "Ann", "tok-ann", /*mfaNeeded=*/true, "424242"});
    // The session reply names the catalogue's address, which is how the launcher finds the list
    // served from the same fake network.
    net.SetSession("tok-ann", {200, R"({"state":"success","username":"Ann","uuid":"u","session":"s",
                                        "client_list_url":[")" +
                                        net.Base() + R"(/catalogue.json"]})"});
    net.SetDocument("/catalogue.json", 200, R"([{"id":"rpg","name":"RPG","client":"rpg"}])");
    // Sends both services to the fake network; it must exist before the process starts, as its
    // path is passed in the environment.
    testing::WriteFile(user / "network.json", R"({"account_api":")" + net.Base() +
                                                  R"(","session_server":")" + net.Base() + R"("})");
    std::string home = (user / "home").string();
    Serve serve({"-dir", home}, user, {{"TARNHOLT_NETWORK", (user / "network.json").string()}});

    auto result = [&](const std::string& method, nlohmann::json args) {
        auto [code, body] = serve.Call(method, std::move(args));
        EXPECT_EQ(code, 200) << method << " " << body.dump();
        return body["result"];
    };
    // The accounts come as an empty list here, although a fresh configuration file holds null for
    // them.
    EXPECT_EQ(result("LoginPageData", nlohmann::json::array()),
              nlohmann::json::parse(R"({"accounts":[],"last_account":""})"));
    EXPECT_EQ(result("Login", {"ann", "pw", true}),
              nlohmann::json::parse(R"({"username":"Ann","status":"mfa","message":""})"));
    EXPECT_EQ(result("LoginMfa", {"424242"})["status"], "success");
    // Auth takes the username that Login returned, "Ann", not the login "ann".
    EXPECT_EQ(result("Auth", {"Ann"}),
              nlohmann::json::parse(R"({"username":"Ann","status":"success","message":""})"));
    auto catalogue = result("LoadClientList", nlohmann::json::array());
    EXPECT_EQ(catalogue["list"][0]["id"], "rpg");
    // The catalogue document gives no memory figure, so the 1024 is the launcher's own default.
    EXPECT_EQ(catalogue["list"][0]["recommended_memory"], 1024);
    EXPECT_EQ(result("AppLoad", nlohmann::json::array()),
              nlohmann::json::parse(R"({"need_update":false,"auto_auth_username":"Ann"})"));
    EXPECT_EQ(result("Logout", nlohmann::json::array()), nullptr);
    // Signing out removes the account but keeps its name as the last one used.
    EXPECT_EQ(result("LoginPageData", nlohmann::json::array()),
              nlohmann::json::parse(R"({"accounts":[],"last_account":"Ann"})"));

    // Without a session there is no catalogue address left, so the same call that worked above now
    // fails.
    auto [rejectedCode, rejected] = serve.Call("LoadClientList", nlohmann::json::array());
    EXPECT_EQ(rejectedCode, 200);
    EXPECT_EQ(rejected, nlohmann::json::parse(R"({"ok":false,"error":"no client urls"})"));

    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.Wait(10s), 0);
    std::string log = testing::ReadFile(home + "/launcher.log");
    EXPECT_NE(log.find("POST " + net.Base() + "/api/login code 200 in "), std::string::npos) << log;
    // Requests are logged with address and status, but neither the token nor the password may
    // appear. The password is searched for with its quotes, as it would stand in a JSON body,
    // since two bare letters could match other text.
    EXPECT_EQ(log.find("tok-ann"), std::string::npos);
    EXPECT_EQ(log.find("\"pw\""), std::string::npos);
}

}  // namespace
}  // namespace tarnholt
