/*
 * Drives the launcher's sign-in path against a scripted service: password login, an optional
 * two-step code, then the authorisation that yields a game session. Each test sets up accounts or
 * failures through net, calls app, and compares the returned ResultAuth with the requests net
 * recorded, the log and the config file. The steps share the current account, so LoginMfa and Auth
 * depend on what an earlier Login left behind. Restart() gives an app that knows just what was
 * saved, which is how the tests tell stored state from state in memory.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarnholt::app {
namespace {

using model::ResultAuth;

class SignIn : public ::testing::Test, public AppFixture {};

TEST_F(SignIn, PasswordThenCodeThenAuthorisationGivesAPlayableSession) {
    // The name typed is "Ann" while the service answers "ann". The two differ so that the checks
    // below show which one is used: the request body carries the typed name, and results, log and
    // saved data carry the service's name.
    net.AddAccount({"Ann", "secret-pw", "ann", "tok-ann", /*mfaNeeded=*/true, "123456"});
    net.SetSession("tok-ann",
                   {200, R"({"state":"success","username":"ann","uuid":"u-ann","session":"sess-ann",
                                        "client_list_url":["http://127.0.0.1:1/a.json"]})"});

    // The "mfa" status comes with the account already current and its token held. LoginMfa needs
    // that token for its own request, so the order Login, LoginMfa, Auth cannot be changed.
    EXPECT_EQ(app->Login("Ann", "secret-pw", true), (ResultAuth{"ann", "mfa", ""}));
    EXPECT_EQ(app->LoginMfa("000000"), (ResultAuth{"", "invalid_code", "Неверный код"}));
    EXPECT_EQ(app->CurrentAccount().token.value, "tok-ann");  // a wrong code keeps the account
    EXPECT_EQ(app->LoginMfa("123456"), (ResultAuth{"", "success", ""}));
    EXPECT_EQ(app->Auth("ann"), (ResultAuth{"ann", "success", ""}));

    EXPECT_EQ(app->CurrentMcAuth().session, "sess-ann");
    EXPECT_EQ(app->CurrentMcAuth().uuid, "u-ann");
    EXPECT_EQ(app->ClientUrls(), std::vector<std::string>{"http://127.0.0.1:1/a.json"});
    auto page = app->LoginPageData();
    EXPECT_EQ(page.accounts, std::vector<std::string>{"ann"});
    EXPECT_EQ(page.last_account, "ann");

    // The service saw the credentials where they belong, and nothing leaked.
    auto login = net.RequestsTo("/api/login").at(0);
    EXPECT_EQ(login.body, R"({"username":"Ann","password":"secret-pw"})");
    EXPECT_EQ(login.headers["Content-Type"], "application/json");
    EXPECT_TRUE(login.headers["User-Agent"].starts_with("Tarnholt Launcher "));
    // Index 0 is the rejected code 000000, so index 1 is the accepted one. Both code requests are
    // sent with the token from the password step.
    EXPECT_EQ(net.RequestsTo("/api/login/totp").at(1).headers["Authorization"], "Bearer tok-ann");
    auto auth = net.RequestsTo("/launcher/auth").at(0);
    EXPECT_EQ(auth.headers["Authorization"], "Bearer tok-ann");
    EXPECT_TRUE(auth.body.starts_with(R"({"guid":")")) << auth.body;
    EXPECT_TRUE(log.Contains("Logged in as ann. Mfa: needed"));
    for (const auto& line : log.Messages()) {
        EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-ann"), std::string::npos) << line;
        EXPECT_EQ(line.find("sess-ann"), std::string::npos) << line;
    }
    // The token must not be readable in the file, yet what was saved has to be enough for Auth to
    // succeed after the restart below.
    std::string file = ConfigFile();
    EXPECT_EQ(file.find("tok-ann"), std::string::npos);
    EXPECT_NE(file.find("\"last_account\": \"ann\""), std::string::npos);

    // Next start: the one saved account is named for automatic authorisation.
    EXPECT_EQ(Restart().AppLoad().auto_auth_username, "ann");
    // AppLoad only names the account to use. Nobody is signed in until Auth is called with that
    // name.
    EXPECT_EQ(app->CurrentAccount().username, "");
    EXPECT_EQ(app->Auth("ann").status, "success");
}

TEST_F(SignIn, FailedSignInsChangeNothing) {
    net.AddAccount({"ann", "pw", "ann", "tok-ann"});
    EXPECT_EQ(app->Login("ann", "wrong", true),
              (ResultAuth{"", "invalid_credentials", "Неверный логин или пароль"}));
    EXPECT_TRUE(log.Contains(
        "login request result: cpapi error invalid_credentials: Неверный логин или пароль"));

    // The service's error type becomes the status unchanged, so "throttle" goes in and "throttle"
    // comes out, with the service's text as the message.
    net.FailLogins("throttle", "Слишком много попыток");
    EXPECT_EQ(app->Login("ann", "pw", true), (ResultAuth{"", "throttle", "Слишком много попыток"}));

    // An answer that is not JSON names the request and its status code.
    build::Network broken = Net();
    // The extra path segment sends the login to /html/api/login, which is answered with a 404 and
    // a body that does not parse.
    broken.account_api_base = net.Base() + "/html";
    SetNetworkForTesting(broken);
    auto not_json = app->Login("ann", "pw", true);
    EXPECT_EQ(not_json.status, "server_error");
    EXPECT_TRUE(not_json.message.starts_with("invalid json from POST " + net.Base() +
                                             "/html/api/login with code 404: "))
        << not_json.message;

    // Nothing is expected to listen on this port, so the request fails before there is a status
    // code. The message then names the method and URL instead of a code.
    broken.account_api_base = "http://127.0.0.1:1";
    SetNetworkForTesting(broken);
    auto refused = app->Login("ann", "pw", true);
    EXPECT_EQ(refused.status, "server_error");
    EXPECT_TRUE(refused.message.starts_with("Post \"http://127.0.0.1:1/api/login\": "))
        << refused.message;

    // Four different failures have happened by now, and none may leave a current account, a saved
    // entry or a last name.
    EXPECT_EQ(app->CurrentAccount().username, "");
    EXPECT_TRUE(app->LoginPageData().accounts.empty());
    EXPECT_EQ(app->LoginPageData().last_account, "");
}

TEST_F(SignIn, DeletedAccountIsNeitherKeptNorLeftSignedIn) {
    // The password is right, so a token is issued before the account turns out to be deleted. That
    // token has to be ended again, hence the logout request expected below.
    net.AddAccount({"gone", "pw", "gone", "tok-gone", false, "", /*deleted=*/true});
    EXPECT_EQ(app->Login("gone", "pw", true), (ResultAuth{"", "account_deleted", ""}));
    EXPECT_EQ(app->CurrentAccount().username, "");
    EXPECT_TRUE(app->LoginPageData().accounts.empty());
    // The wait allows for a logout request that arrives after Login has returned. It is an ASSERT
    // because the next line indexes the first request.
    ASSERT_TRUE(net.WaitForRequests("/api/logout", 1));
    EXPECT_EQ(net.RequestsTo("/api/logout")[0].headers["Authorization"], "Bearer tok-gone");
}

TEST_F(SignIn, RememberingKeepsOneEntryPerServiceNameAndEndsTheOldToken) {
    // Saved entries are matched by the service's name, not the typed one. "ann" saves Ann with
    // tok-1, bob goes in front of it, then "ANN" also resolves to Ann: its entry moves to the
    // front with tok-2, and tok-1 is logged out.
    net.AddAccount({"ann", "pw", "Ann", "tok-1"});
    app->Login("ann", "pw", true);
    net.AddAccount({"ANN", "pw2", "Ann", "tok-2"});  // same account, new token
    net.AddAccount({"bob", "pw", "bob", "tok-bob"});
    app->Login("bob", "pw", true);
    EXPECT_EQ(app->Login("ANN", "pw2", true).username, "Ann");

    EXPECT_EQ(app->LoginPageData().accounts,
              (std::vector<std::string>{"Ann", "bob"}));  // most recent first
    ASSERT_TRUE(net.WaitForRequests("/api/logout", 1));
    EXPECT_EQ(net.RequestsTo("/api/logout")[0].headers["Authorization"], "Bearer tok-1");
    EXPECT_TRUE(log.Contains("Logging out from Ann"));

    // Not remembered: the saved list stays, the last account changes and is saved.
    net.AddAccount({"carl", "pw", "carl", "tok-carl"});
    EXPECT_EQ(app->Login("carl", "pw", false).status, "success");
    auto reloaded = Restart().LoginPageData();
    EXPECT_EQ(reloaded.accounts, (std::vector<std::string>{"Ann", "bob"}));
    EXPECT_EQ(reloaded.last_account, "carl");
}

TEST_F(SignIn, TwoStepCodeFailures) {
    // With no account current there is no token to send, so the answer is given without a request.
    EXPECT_EQ(app->LoginMfa("123456"), (ResultAuth{"", "invalid_credentials", ""}));
    EXPECT_TRUE(net.RequestsTo("/api/login/totp").empty());

    net.AddAccount({"ann", "pw", "ann", "tok-ann", true, "111111"});
    app->Login("ann", "pw", true);
    // Here the service refuses the session itself, not the code, so the account is dropped from
    // memory and from the file. A mere wrong code keeps it, as the first test shows.
    net.FailMfa("invalid_credentials", "Сессия истекла");
    EXPECT_EQ(app->LoginMfa("111111"), (ResultAuth{"", "invalid_credentials", "Сессия истекла"}));
    EXPECT_TRUE(
        log.Contains("login mfa request result: cpapi error invalid_credentials: Сессия истекла"));
    EXPECT_EQ(app->CurrentAccount().username, "");
    EXPECT_EQ(ConfigFile().find("\"username\""), std::string::npos);  // forgotten and saved

    // An unreachable service says nothing about the account, so it stays current and the code can
    // be tried again. Unlike Login, LoginMfa returns no message text for this failure.
    app->Login("ann", "pw", true);
    build::Network down = Net();
    down.account_api_base = "http://127.0.0.1:1";
    SetNetworkForTesting(down);
    EXPECT_EQ(app->LoginMfa("111111"), (ResultAuth{"", "server_error", ""}));
    EXPECT_EQ(app->CurrentAccount().username, "ann");
}

}  // namespace
}  // namespace tarnholt::app
