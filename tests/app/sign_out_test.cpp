/*
 * Checks what signing out removes and what it leaves. Logout clears the current account, its
 * session and the client URLs, drops the saved entry and writes the config, while ForgetAccount
 * works on the saved list alone. Both send a logout request that may arrive after the call has
 * returned, so the tests wait for it before looking at it.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarnholt::app {
namespace {

class SignOut : public ::testing::Test, public AppFixture {};

TEST_F(SignOut, LogoutForgetsClearsAndSavesButKeepsTheLastName) {
    SignInAndAuthorise("ann", {});
    app->Logout();
    EXPECT_EQ(app->CurrentAccount().username, "");
    EXPECT_EQ(app->CurrentMcAuth().session, "");
    EXPECT_TRUE(app->ClientUrls().empty());
    auto page = Restart().LoginPageData();
    EXPECT_TRUE(page.accounts.empty());
    EXPECT_EQ(page.last_account, "ann");
    ASSERT_TRUE(net.WaitForRequests("/api/logout", 1));
    EXPECT_EQ(net.RequestsTo("/api/logout")[0].headers["Authorization"], "Bearer tok-ann");
}

TEST_F(SignOut, LogoutForgetsTheSavedEntryEvenWhenItWasRenamed) {
    SignInAndAuthorise("ann", {});
    // The session service answered another name, and the saved entry took it.
    app->UpdateConfig([](model::Config& c) {
        // Only the saved entry is renamed, so its name no longer equals the one used to sign in.
        // Logout must still find it, which a comparison with that name alone would not do.
        for (auto& saved : c.accounts)
            if (saved.username == "ann") saved.username = "Ann_Lee";
    });
    app->SaveConfig();
    app->Logout();
    auto page = Restart().LoginPageData();
    EXPECT_TRUE(page.accounts.empty());
    EXPECT_EQ(ConfigFile().find("Ann_Lee"), std::string::npos);
}

TEST_F(SignOut, LogoutWithNobodySignedInSendsNothingAndStillSaves) {
    // With the file removed first, its presence afterwards proves that Logout wrote it.
    std::filesystem::remove(dir / "launcher.json");
    app->Logout();
    EXPECT_TRUE(std::filesystem::exists(dir / "launcher.json"));
    EXPECT_TRUE(net.RequestsTo("/api/logout").empty());
}

TEST_F(SignOut, ForgettingASavedAccountLeavesTheCurrentSessionAlone) {
    SignInAndAuthorise("ann", {});
    std::string before = ConfigFile();
    app->ForgetAccount("nobody");
    EXPECT_EQ(ConfigFile(), before);  // not saved

    app->ForgetAccount("ann");
    EXPECT_TRUE(app->LoginPageData().accounts.empty());
    EXPECT_EQ(ConfigFile().find("\"username\""), std::string::npos);
    EXPECT_EQ(app->CurrentAccount().username, "ann");
    EXPECT_EQ(app->CurrentMcAuth().session, "s-1");
    EXPECT_TRUE(net.WaitForRequests("/api/logout", 1));
}

TEST_F(SignOut, AFailedSignOutRequestIsOnlyLogged) {
    SignInAndAuthorise("ann", {});
    build::Network down = Net();
    down.account_api_base = "http://127.0.0.1:1";
    SetNetworkForTesting(down);
    app->Logout();
    EXPECT_EQ(app->CurrentAccount().username, "");
    // The failure can be logged after Logout has returned, so this polls for up to 500 times 10
    // ms, about five seconds, and stops as soon as the line appears.
    for (int i = 0;
         i < 500 && !log.Contains("logout error: Post \"http://127.0.0.1:1/api/logout\": "); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(log.Contains("logout error: Post \"http://127.0.0.1:1/api/logout\": "));
}

}  // namespace
}  // namespace tarnholt::app
