/*
 * Checks how App::Auth turns the session service's answer into a ResultAuth and what it does to
 * the accounts in memory and in the saved file, using a fake network. Rejected sessions drop the
 * account, a request for a second step or a broken answer keeps it, and a success can rename it.
 * The last test covers AppLoad, which picks the account to authorise at start-up.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/local_time.h"

namespace tarnholt::app {
namespace {

using model::ResultAuth;

class SessionAuth : public ::testing::Test, public AppFixture {
protected:
    // Registers the account with the fake network before logging in, so that Login can succeed.
    // The token is tok- plus the name, which the SetSession calls rely on. A failed ASSERT_EQ
    // leaves only this helper, and the test goes on.
    void SignIn(const std::string& name) {
        net.AddAccount({name, "pw", name, "tok-" + name});
        ASSERT_EQ(app->Login(name, "pw", true).status, "success");
    }
};

TEST_F(SessionAuth, UnknownNameAnswersWithoutARequest) {
    EXPECT_EQ(app->Auth("nobody"),
              (ResultAuth{"nobody", "invalid_token", "Account nobody not found"}));
    EXPECT_TRUE(net.RequestsTo("/launcher/auth").empty());
}

TEST_F(SessionAuth, StatesOfTheSessionService) {
    struct Case {
        int status;
        std::string body;
        ResultAuth expected;
        bool forgotten;
    };
    // account_deleted is reported as invalid_token with its message dropped, while 2fa passes
    // through with name and message.
    const Case cases[] = {
        {401,
         R"({"state":"invalid_token","message":"Токен устарел"})",
         {"", "invalid_token", "Токен устарел"},
         true},
        {200, R"({"state":"account_deleted","message":"x"})", {"", "invalid_token", ""}, true},
        {200, R"({"state":"2fa","message":"Введите код"})", {"ann", "2fa", "Введите код"}, false},
    };
    for (const auto& c : cases) {
        Restart();
        SignIn("ann");
        net.SetSession("tok-ann", {c.status, c.body});
        // Taken after signing in, so it already holds the account and shows that Auth itself
        // changes nothing on disk here.
        std::string saved_before = ConfigFile();
        EXPECT_EQ(app->Auth("ann"), c.expected) << c.body;
        EXPECT_EQ(app->LoginPageData().accounts.empty(), c.forgotten) << c.body;
        EXPECT_EQ(app->CurrentAccount().username.empty(), c.forgotten) << c.body;
        EXPECT_TRUE(app->CurrentMcAuth().session.empty());
        // Forgetting here is not saved: the file still holds the account.
        EXPECT_EQ(ConfigFile(), saved_before) << c.body;
    }
}

TEST_F(SessionAuth, AnswerThatIsNotJsonIsAServerError) {
    SignIn("ann");
    net.SetSession("tok-ann", {502, "<html>bad gateway</html>"});
    auto result = app->Auth("ann");
    EXPECT_EQ(result.username, "ann");
    EXPECT_EQ(result.status, "server_error");
    EXPECT_TRUE(result.message.starts_with("invalid json from POST " + net.Base() +
                                           "/launcher/auth with code 502: "))
        << result.message;
    EXPECT_TRUE(log.Contains("launcher/auth request failed: invalid json from POST"));
    // A server fault says nothing about the token, so the account stays.
    EXPECT_EQ(app->CurrentAccount().username, "ann");
}

TEST_F(SessionAuth, ARenamedPlayerIsFoundByToken) {
    SignIn("ann");
    // The answer for ann's token carries the name anna; the saved entry and last_account take it
    // over.
    net.SetSession("tok-ann",
                   {200, R"({"state":"success","username":"anna","uuid":"u","session":"s",
                                        "client_list_url":[]})"});
    EXPECT_EQ(app->Auth("ann"), (ResultAuth{"anna", "success", ""}));
    EXPECT_EQ(app->LoginPageData().accounts, std::vector<std::string>{"anna"});
    EXPECT_EQ(app->LoginPageData().last_account, "anna");
    EXPECT_EQ(app->CurrentAccount().username, "ann");  // memory keeps its own name
    EXPECT_NE(ConfigFile().find("\"username\": \"anna\""), std::string::npos);
}

TEST_F(SessionAuth, AccountWithoutTokenIsSignedOut) {
    app->UpdateConfig([](model::Config& c) {
        c.accounts.push_back({"ann", {""}, platform::LocalNow()});
    });
    // An empty token settles the matter locally: the account is dropped and no request goes out.
    EXPECT_EQ(app->Auth("ann"), (ResultAuth{"", "invalid_token", ""}));
    EXPECT_TRUE(app->LoginPageData().accounts.empty());
    EXPECT_TRUE(net.RequestsTo("/launcher/auth").empty());
}

TEST_F(SessionAuth, StartUpAnswerNamesTheAccountToAuthorise) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> accounts;  // name, token
        std::string last_account;
        bool auto_login;
        std::string expected;
    };
    // A lone account with a token is named even with auto_login off. With several, auto_login must
    // be on and last_account must be among them, so bob is chosen and gone is not.
    const Case cases[] = {
        {{}, "", true, ""},
        {{{"ann", "t"}}, "", false, "ann"},  // one account: whatever the settings
        {{{"ann", "t"}}, "someone", false, "ann"},
        {{{"ann", ""}}, "ann", true, ""},  // its token could not be opened
        {{{"ann", "t"}, {"bob", "t"}}, "bob", false, ""},
        {{{"ann", "t"}, {"bob", "t"}}, "bob", true, "bob"},
        {{{"ann", "t"}, {"bob", "t"}}, "gone", true, ""},
    };
    for (const auto& c : cases) {
        app->UpdateConfig([&](model::Config& config) {
            // The same app serves the whole table, so the accounts of the previous case have to go
            // first.
            config.accounts.clear();
            for (const auto& [name, token] : c.accounts)
                config.accounts.push_back({name, {token}, platform::LocalNow()});
            config.last_account = c.last_account;
            config.auto_login = c.auto_login;
        });
        auto answer = app->AppLoad();
        EXPECT_FALSE(answer.need_update);
        EXPECT_EQ(answer.auto_auth_username, c.expected)
            << c.last_account << " " << c.accounts.size();
    }
}

}  // namespace
}  // namespace tarnholt::app
