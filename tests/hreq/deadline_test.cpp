/*
 * Checks how a request ends when its context does, by deadline or by cancellation: before anything
 * is sent, while waiting for a reply, and partway through a body. Do() returns as soon as the
 * response header has arrived, so a body that stalls shows up only in the read that follows. The
 * two endings are told apart by error kind and by message.
 */
#include <gtest/gtest.h>

#include <thread>

#include "hreq/request.h"
#include "support/log_capture.h"
#include "support/slow_server.h"

namespace tarnholt::hreq {
namespace {

using testing::LogCapture;
using testing::SlowServer;

constexpr size_t kFirstPart = 1000;

// "/silent" never answers; "/half" sends its header and the first part of a
// longer body, then stops.
class StallingServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Http().Get(
            "/silent", [this](const httplib::Request&, httplib::Response&) { server_.Stall(); });
        server_.Http().Get("/half", [this](const httplib::Request&, httplib::Response& res) {
            // The announced length is 2000 bytes but only 1000 are sent, so the client has reason
            // to keep waiting for the rest.
            res.set_content_provider(2 * kFirstPart, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The server calls this again until the announced length
                                         // is delivered: offset 0 sends the first part, and the
                                         // call at offset 1000 stalls.
                                         if (offset == 0)
                                             return sink.write(std::string(kFirstPart, 'a').data(),
                                                               kFirstPart);
                                         server_.Stall();
                                         return false;
                                     });
        });
        server_.Start();
    }

    SlowServer server_;
};

TEST_F(StallingServer, DeadlineEndsAnExchangeThatNeverAnswers) {
    LogCapture log;
    const std::string url = server_.Url("/silent");
    Request req = Request::ReqTimeout(std::chrono::seconds(1));
    auto done = req.SetUrl(url).Do();
    ASSERT_FALSE(done);
    // The error spells the method "Get", while the log line checked below has "GET".
    EXPECT_EQ(done.error().Message(), "Get \"" + url + "\": context deadline exceeded");
    EXPECT_TRUE(done.error().Is(ErrorKind::kDeadlineExceeded));
    EXPECT_EQ(req.Code(), 0);
    auto lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("GET " + url + " failed with Get \"" + url +
                                     "\": context deadline exceeded in "))
        << lines[0];
}

TEST_F(StallingServer, DeadlineCoversReadingTheBody) {
    Request req = Request::ReqTimeout(std::chrono::seconds(1));
    // The header arrives within the second, so Do() succeeds. The same deadline goes on running
    // and ends BodyBytes().
    ASSERT_TRUE(req.SetUrl(server_.Url("/half")).Do());
    EXPECT_EQ(req.Code(), 200);
    auto body = req.BodyBytes();
    ASSERT_FALSE(body);
    // An error from reading the body has no method and URL in front, unlike one from Do().
    EXPECT_EQ(body.error().Message(), "context deadline exceeded");
    EXPECT_TRUE(body.error().Is(ErrorKind::kDeadlineExceeded));
    // The failed read is now the request's error.
    EXPECT_EQ(req.Code(), 0);
    EXPECT_EQ(req.Header(), nullptr);
    EXPECT_EQ(req.BodyStringSafe(), "");
}

TEST_F(StallingServer, CancellingTheCallersContextStopsAReadUnderWay) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    Request req(ctx);
    ASSERT_TRUE(req.SetUrl(server_.Url("/half")).Do());
    std::string got(kFirstPart, '\0');
    size_t have = 0;
    // A read may return fewer bytes than asked for, so this repeats until the first part is
    // complete, each time asking only for what is left.
    while (have < kFirstPart) {
        auto n = req.Body().Read(got.data() + have, got.size() - have);
        ASSERT_TRUE(n) << n.error().Message();
        ASSERT_GT(*n, 0u);
        have += *n;
    }
    EXPECT_EQ(got, std::string(kFirstPart, 'a'));

    // The next read waits for bytes that never come until the context ends.
    std::thread canceller([&cancel] {
        // The pause gives the main thread time to be waiting inside Read when the context is
        // cancelled.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel();
    });
    char more[64];
    auto n = req.Body().Read(more, sizeof more);
    // Join before any ASSERT can return early: destroying a thread that is still joinable ends the
    // process.
    canceller.join();
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().Message(), "context canceled");
    EXPECT_TRUE(n.error().Is(ErrorKind::kCancelled));
}

TEST_F(StallingServer, ContextEndedBeforehandSendsNothing) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    cancel();
    const std::string url = server_.Url("/silent");
    Request req(ctx);
    auto done = req.SetUrl(url).SetMethod("DELETE").Do();
    ASSERT_FALSE(done);
    // Only the first letter of the method stays upper case, so "DELETE" becomes "Delete".
    EXPECT_EQ(done.error().Message(), "Delete \"" + url + "\": context canceled");
    EXPECT_TRUE(done.error().Is(ErrorKind::kCancelled));
}

}  // namespace
}  // namespace tarnholt::hreq
