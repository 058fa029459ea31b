#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/local_time.h"

namespace tarnholt::app {
namespace {

using model::ResultAuth;

class SessionAuth : public ::testing::Test, public AppFixture {
protected:
    void signIn(const std::string& name) {
        net.AddAccount({name, "pw", name, "tok-" + name});
        ASSERT_EQ(app->Login(name, "pw", true).Status, "success");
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
        signIn("ann");
        net.SetSession("tok-ann", {c.status, c.body});
        std::string savedBefore = ConfigFile();
        EXPECT_EQ(app->Auth("ann"), c.expected) << c.body;
        EXPECT_EQ(app->LoginPageData().Accounts.empty(), c.forgotten) << c.body;
        EXPECT_EQ(app->CurrentAccount().Username.empty(), c.forgotten) << c.body;
        EXPECT_TRUE(app->CurrentMcAuth().Session.empty());
        // Forgetting here is not saved: the file still holds the account.
        EXPECT_EQ(ConfigFile(), savedBefore) << c.body;
    }
}

TEST_F(SessionAuth, AnswerThatIsNotJsonIsAServerError) {
    signIn("ann");
    net.SetSession("tok-ann", {502, "<html>bad gateway</html>"});
    auto result = app->Auth("ann");
    EXPECT_EQ(result.Username, "ann");
    EXPECT_EQ(result.Status, "server_error");
    EXPECT_TRUE(result.Message.starts_with("invalid json from POST " + net.Base() +
                                           "/launcher/auth with code 502: "))
        << result.Message;
    EXPECT_TRUE(log.Contains("launcher/auth request failed: invalid json from POST"));
    EXPECT_EQ(app->CurrentAccount().Username, "ann");
}

TEST_F(SessionAuth, ARenamedPlayerIsFoundByToken) {
    signIn("ann");
    net.SetSession("tok-ann",
                   {200, R"({"state":"success","username":"anna","uuid":"u","session":"s",
                                        "client_list_url":[]})"});
    EXPECT_EQ(app->Auth("ann"), (ResultAuth{"anna", "success", ""}));
    EXPECT_EQ(app->LoginPageData().Accounts, std::vector<std::string>{"anna"});
    EXPECT_EQ(app->LoginPageData().LastAccount, "anna");
    EXPECT_EQ(app->CurrentAccount().Username, "ann");  // memory keeps its own name
    EXPECT_NE(ConfigFile().find("\"username\": \"anna\""), std::string::npos);
}

TEST_F(SessionAuth, AccountWithoutTokenIsSignedOut) {
    app->UpdateConfig([](model::Config& c) {
        c.Accounts.push_back({"ann", {""}, platform::LocalNow()});
    });
    EXPECT_EQ(app->Auth("ann"), (ResultAuth{"", "invalid_token", ""}));
    EXPECT_TRUE(app->LoginPageData().Accounts.empty());
    EXPECT_TRUE(net.RequestsTo("/launcher/auth").empty());
}

TEST_F(SessionAuth, StartUpAnswerNamesTheAccountToAuthorise) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> accounts;  // name, token
        std::string lastAccount;
        bool autoLogin;
        std::string expected;
    };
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
            config.Accounts.clear();
            for (const auto& [name, token] : c.accounts)
                config.Accounts.push_back({name, {token}, platform::LocalNow()});
            config.LastAccount = c.lastAccount;
            config.AutoLogin = c.autoLogin;
        });
        auto answer = app->AppLoad();
        EXPECT_FALSE(answer.NeedUpdate);
        EXPECT_EQ(answer.AutoAuthUsername, c.expected) << c.lastAccount << " " << c.accounts.size();
    }
}

}  // namespace
}  // namespace tarnholt::app
