/*
 * Checks that insecure_https in launcher.json decides whether a self-signed server certificate is
 * accepted, first with the default and then after a restart with the setting on.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "app_fixture.h"
#include "hreq/request.h"
#include "support/tls_server.h"

namespace tarnholt::app {
namespace {

class InsecureHttps : public ::testing::Test, public AppFixture {
protected:
    // The shared transport outlives the application object, so a fresh one is put back to keep the
    // unverified mode out of later tests.
    void TearDown() override { hreq::SharedTransport::Set(hreq::NewTransport()); }
};

TEST_F(InsecureHttps, TheSettingSwitchesTheWholeRunToUnverifiedCertificates) {
    testing::TlsServer server;
    server.Http().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    server.Start();
    model::HttpRequest ping{server.Url("/ping"), "", {}, ""};

    // Off by default: the self-signed certificate is refused.
    app->Init();
    auto refused = app->HttpReq(ping);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().Message().find("certificate"), std::string::npos)
        << refused.error().Message();

    // Written before the restart because the new run takes the setting up from the file.
    testing::WriteFile(dir / "launcher.json", R"({"insecure_https": true})");
    Restart().Init();
    auto accepted = app->HttpReq(ping);
    ASSERT_TRUE(accepted) << accepted.error().Message();
    EXPECT_EQ(accepted->body, "pong");
    // Every later request of the run, not only the application object's.
    auto other = hreq::Request::ReqTimeout(std::chrono::seconds(10));
    other.SetUrl(server.Url("/ping"));
    EXPECT_TRUE(other.Do());
    EXPECT_EQ(other.Code(), 200);
}

}  // namespace
}  // namespace tarnholt::app
