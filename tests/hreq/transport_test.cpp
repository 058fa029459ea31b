/*
 * Sends requests to HTTP and TLS servers running inside the test and checks how redirects, large
 * bodies and certificate failures reach the caller. A test registers its handlers, starts the
 * server, then builds requests with a timeout and judges them by Do(), the status and the body.
 * The requests name no transport of their own, so the TLS test swaps the shared one and must put a
 * default one back. What a handler records for the test is guarded by a mutex, since the server
 * runs handlers on its own threads.
 */
#include "hreq/transport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "hreq/request.h"
#include "support/slow_server.h"
#include "support/tls_server.h"

namespace tarnholt::hreq {
namespace {

using testing::SlowServer;
using testing::TlsServer;

TEST(Transport, FollowsAtMostTenRedirects) {
    SlowServer server;
    // "/hop/N" sends the client on to "/hop/N-1"; "/hop/0" answers.
    server.Http().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // Odd hops answer 302 and even ones 301, so both codes count towards one limit. "/hop/10"
        // takes exactly ten redirects, from 10 to 9 down to 1 to 0.
        int left = std::stoi(req.matches[1]);
        if (left == 0)
            res.set_content("arrived", "text/plain");
        else
            res.set_redirect("/hop/" + std::to_string(left - 1), left % 2 ? 302 : 301);
    });
    server.Start();

    Request ten = Request::ReqTimeout(std::chrono::seconds(20));
    ten.SetUrl(server.Url("/hop/10"));
    ASSERT_TRUE(ten.Do());
    EXPECT_EQ(ten.Code(), 200);
    EXPECT_EQ(ten.BodyStringSafe(), "arrived");

    // This chain would need an eleventh redirect, from "/hop/1" to "/hop/0". The URL is kept
    // because the error must name the address first asked for, not the hop where the chain
    // stopped.
    const std::string url = server.Url("/hop/11");
    Request eleven = Request::ReqTimeout(std::chrono::seconds(20));
    auto done = eleven.SetUrl(url).Do();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "Get \"" + url + "\": stopped after 10 redirects");
}

TEST(Transport, PostRedirectedBy301To303ContinuesAsGet) {
    SlowServer server;
    std::mutex mu;
    std::string landed;
    // The number in the path becomes the status: "/login/307" answers 307.
    server.Http().Post(R"(/login/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/landing", std::stoi(req.matches[1]));
    });
    // Serves GET and POST alike, so the method that arrives is recorded whichever it is. A GET
    // without a body is recorded as "GET " with its trailing space.
    auto landing = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu);
        landed = req.method + " " + req.body;
        res.set_content("landed", "text/plain");
    };
    server.Http().Get("/landing", landing);
    server.Http().Post("/landing", landing);
    server.Start();

    const std::pair<int, std::string> cases[] = {{301, "GET "},
                                                 {302, "GET "},
                                                 {303, "GET "},
                                                 {307, "POST secret=1"},
                                                 {308, "POST secret=1"}};
    for (const auto& [code, want] : cases) {
        Request req = Request::ReqTimeout(std::chrono::seconds(20));
        req.SetUrl(server.Url("/login/" + std::to_string(code)))
            .SetMethod("POST")
            .SetBodyString("secret=1");
        ASSERT_TRUE(req.Do()) << code;
        EXPECT_EQ(req.Code(), 200) << code;
        EXPECT_EQ(req.BodyStringSafe(), "landed");
        // Held to the end of this pass only; the next request's landing handler needs the same
        // mutex.
        std::lock_guard lock(mu);
        EXPECT_EQ(landed, want) << code;
    }
}

// Byte `i` of the large body.
char PatternAt(size_t i) {
    // The letter depends on the absolute offset and not just on i % 26, so misplaced blocks show.
    // Data shifted by 64 KiB, for example, is 24 or 25 letters off at every byte.
    return static_cast<char>('a' + (i * 7 + i / 4093) % 26);
}

TEST(Transport, LargeBodyStreamsThroughABoundedBuffer) {
    constexpr size_t kSize = 64u << 20;
    SlowServer server;
    server.Http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Sends at most 64 KiB a call; the server calls again with
                                     // the new offset until all of kSize is written.
                                     std::string chunk(std::min<size_t>(length, 64 << 10), '\0');
                                     for (size_t i = 0; i < chunk.size(); ++i)
                                         chunk[i] = PatternAt(offset + i);
                                     return sink.write(chunk.data(), chunk.size());
                                 });
    });
    server.Start();

    Request req = Request::ReqTimeout(std::chrono::minutes(2));
    ASSERT_TRUE(req.SetUrl(server.Url("/big")).Do());
    ASSERT_EQ(req.Header()->at("Content-Length"), std::vector<std::string>{std::to_string(kSize)});
    const size_t limit = BodyBufferUseForTest().limit;
    // A reader asking for more than the transport holds gets at most that.
    std::vector<char> chunk(4 * limit);
    size_t total = 0;
    size_t mismatches = 0;
    for (;;) {
        auto n = req.Body().Read(chunk.data(), chunk.size());
        ASSERT_TRUE(n) << n.error().Message();
        if (*n == 0) break;
        ASSERT_LE(*n, limit);
        // `total` must still be the offset of this chunk's first byte here, so it grows only after
        // the comparison.
        for (size_t i = 0; i < *n; ++i) mismatches += chunk[i] != PatternAt(total + i);
        total += *n;
    }
    EXPECT_EQ(total, kSize);
    EXPECT_EQ(mismatches, 0u);
    // A peak above zero shows that buffering was really measured. With the limit under 1 MiB, the
    // 64 MiB body cannot have been held whole.
    const auto use = BodyBufferUseForTest();
    EXPECT_GT(use.peak, 0u);
    EXPECT_LE(use.peak, use.limit);
    EXPECT_LT(use.limit, size_t{1} << 20);
}

TEST(Transport, SelfSignedCertificateIsRefusedUnlessVerificationIsOff) {
    TlsServer server;
    server.Http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello over tls", "text/plain");
    });
    server.Start();
    const std::string url = server.Url("/hello");

    Request verified = Request::ReqTimeout(std::chrono::seconds(20));
    auto done = verified.SetUrl(url).Do();
    ASSERT_FALSE(done);
    EXPECT_EQ(
        done.error().Message(),
        "Get \"" + url +
            "\": tls: failed to verify certificate: x509: certificate signed by unknown authority");

    SharedTransport::Set(NewTransport({.insecure_skip_verify = true}));
    Request trusting = Request::ReqTimeout(std::chrono::seconds(20));
    auto trusted = trusting.SetUrl(url).Do();
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // leave later tests running without verification.
    SharedTransport::Set(NewTransport());
    ASSERT_TRUE(trusted) << trusted.error().Message();
    EXPECT_EQ(trusting.Code(), 200);
    EXPECT_EQ(trusting.BodyStringSafe(), "hello over tls");

    // A new request is refused again, so the earlier success did not outlast the swapped
    // transport.
    Request again = Request::ReqTimeout(std::chrono::seconds(20));
    EXPECT_FALSE(again.SetUrl(url).Do());
}

}  // namespace
}  // namespace tarnholt::hreq
