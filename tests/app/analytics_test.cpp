/*
 * Sends the startup statistics to the fake network and checks the single request and its log line.
 */
#include <gtest/gtest.h>

#include "app/analytics.h"
#include "app_fixture.h"

namespace tarnholt::app {
namespace {

class Analytics : public ::testing::Test, public AppFixture {};

TEST_F(Analytics, StatisticsCarryTheVersionLabelAndADevelopmentBuildSendsNone) {
    app->OnShellStartup(nullptr);  // this test build is a development build
    ReportStartupAnalytics();
    auto sent = net.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    // The whole query is compared, so an added version parameter would fail here. The 404 logged
    // below does not stop the report.
    EXPECT_EQ(sent[0].path, "/launcher2_log.php?os_version=unknown");
    EXPECT_TRUE(sent[0].headers["User-Agent"].starts_with("Tarnholt Launcher "));
    EXPECT_TRUE(
        log.Contains("GET " + net.Base() + "/launcher2_log.php?os_version=unknown code 404 in "));
}

}  // namespace
}  // namespace tarnholt::app
