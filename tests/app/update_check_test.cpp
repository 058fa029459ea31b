/*
 * Checks when the launcher asks for its update list at startup. SetUp points every service address
 * at the test server and publishes a launcher entry that does not match the running program, so a
 * check that does run finds an update. Init must come before AppLoad, which reports the outcome as
 * need_update.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/updater/updater.h"
#include "app_fixture.h"

namespace tarnholt::app {
namespace {

class UpdateCheck : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override {
        build::Network network;
        network.account_api_base = net.Base();
        network.session_server_base = net.Base();
        network.launcher_site_base = net.Base();
        network.cdn_base = net.Base();
        SetNetworkForTesting(network);
        // A build other than the running test program.
        net.SetDocument("/3/launcher", 200,
                        R"([{"path":")" + updater::LauncherEntryPath() +
                            R"(","md5":"00000000000000000000000000000000","size":1,"url":")" +
                            net.Base() + R"(/launcher.bin"}])");
    }
    // The environment belongs to the whole process, so a variable left set would switch update
    // checks on for tests that run later.
    void TearDown() override { ::unsetenv("TARNHOLT_CHECK_UPDATE"); }
};

TEST_F(UpdateCheck, ADevelopmentBuildChecksOnlyWhenAskedTo) {
    struct Case {
        const char* variable;
        bool checks;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    // The recorded requests add up across restarts, so this is a running total: 0, 0, 0, then 1.
    // Only the exact value "1" asks for a check.
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        if (c.variable)
            ::setenv("TARNHOLT_CHECK_UPDATE", c.variable, 1);
        else
            ::unsetenv("TARNHOLT_CHECK_UPDATE");
        Restart().Init();
        EXPECT_EQ(app->AppLoad().need_update, c.checks);
        if (c.checks) ++requests;
        EXPECT_EQ(net.RequestsTo("/3/launcher").size(), requests);
    }
    EXPECT_TRUE(log.Contains("Found an update for launcher"));
}

TEST_F(UpdateCheck, NoUpdateFlagWinsOverTheRequest) {
    ::setenv("TARNHOLT_CHECK_UPDATE", "1", 1);
    // The fixture's app is replaced because the flag is a constructor argument.
    app = std::make_unique<App>(dir.Str(), /*disableUpdate=*/true, std::vector<std::string>{});
    app->Init();
    EXPECT_FALSE(app->AppLoad().need_update);
    EXPECT_TRUE(net.RequestsTo("/3/launcher").empty());
}

}  // namespace
}  // namespace tarnholt::app
