// Winsock first: it must precede any <windows.h>.
#include "windows/loopback_http_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "hreq/transport.h"

namespace tarnholt::hreq {
namespace {

using testing::LoopbackConnection;
using testing::LoopbackRequest;
using testing::LoopbackServer;

// Drives the HTTP transport against loopback servers that run inside the test process. Route picks
// the behaviour from the request's path, so a test chooses a stalled, redirected, large or echoed
// answer just by its URL. The echo reports what the server received as X- headers of its reply,
// which is how the tests see what was really sent. RoundTrip returns once the header is in, and
// the body is then read piece by piece; the context given with the request governs both stages.
// Half of the "/half" body is this long.
constexpr size_t kFirstPart = 1000;

TransportRequest Get(ContextPtr ctx, std::string url) {
    return TransportRequest{.ctx = std::move(ctx), .method = "GET", .url = std::move(url)};
}

// Reads until a read of 0 bytes, which marks the end of the body. A failure on the way drops what
// was collected and returns the error alone, as the "/half" test relies on.
Result<std::string> ReadAll(BodyStream& body) {
    std::string all;
    char chunk[4096];
    for (;;) {
        auto n = body.Read(chunk, sizeof chunk);
        if (!n) return Fail(n.error());
        if (*n == 0) return all;
        all.append(chunk, *n);
    }
}

// Byte `i` of the large body.
char PatternAt(size_t i) {
    // Within 4093 bytes the letters repeat every 26, and each further 4093 bytes shift them by
    // one, so lost or swapped pieces tend to show. Byte 0 is 'a' and byte 1 is 'h'; byte 4093
    // gives (28651 + 1) % 26 = 0, again 'a', where the plain run would have 'z'.
    return static_cast<char>('a' + (i * 7 + i / 4093) % 26);
}

// "/silent" never answers; "/half" sends its header and the first part of a
// longer body, then stops; "/hop/N" redirects to "/hop/N-1"; "/redirect/CODE?to=X"
// answers CODE with Location X; "/big/N" sends N bytes of the pattern; anything
// else echoes the request in its header.
void Route(const LoopbackRequest& req, LoopbackConnection& conn) {
    const std::string& target = req.target;
    if (target == "/silent") {
        conn.Stall();
    } else if (target == "/half") {
        // Announces 2000 bytes and sends 1000, so a reader that has taken those must go on waiting
        // rather than see an end.
        conn.SendHead(200, {}, 2 * kFirstPart);
        conn.Send(std::string(kFirstPart, 'a'));
        conn.Stall();
    } else if (target.starts_with("/hop/")) {
        // "/hop/10" takes ten redirects to reach "/hop/0", which answers "arrived". Odd numbers
        // answer 302 and even ones 301, so a chain mixes both codes.
        int left = std::stoi(target.substr(5));
        if (left == 0)
            conn.Respond(200, {}, "arrived");
        else
            conn.Respond(left % 2 ? 302 : 301, {{"Location", "/hop/" + std::to_string(left - 1)}},
                         "");
    } else if (target.starts_with("/redirect/")) {
        // The first "?to=" is the one that counts, and everything after it goes into Location
        // unchanged. A target can thus hold another "/redirect/" address with its own "?to=",
        // which the next server then takes apart. The code is the three digits after the ten
        // characters of "/redirect/".
        const size_t to = target.find("?to=");
        conn.Respond(std::stoi(target.substr(10, 3)), {{"Location", target.substr(to + 4)}}, "");
    } else if (target.starts_with("/big/")) {
        const size_t size = std::stoul(target.substr(5));
        conn.SendHead(200, {{"Content-Type", "application/octet-stream"}}, size);
        std::string chunk;
        for (size_t offset = 0; offset < size; offset += chunk.size()) {
            // Pieces of 64 KiB, the last one cut to what is left; PatternAt gets the offset in the
            // whole body, so the pattern runs on across pieces. A failed send ends the answer
            // early.
            chunk.resize(std::min<size_t>(size - offset, 64 << 10));
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = PatternAt(offset + i);
            if (!conn.Send(chunk)) return;
        }
    } else {
        // The two spellings of one name check that the client joins them under "X-Reply" in the
        // order sent. The lines below add a header for each value received and none for a missing
        // one, so an absent X-Seen header means that the request did not carry it.
        std::vector<std::pair<std::string, std::string>> seen = {
            {"X-Method", req.method}, {"x-reply", "first"}, {"X-REPLY", "second"}};
        for (const auto& value : req.Values("X-Trace-Id")) seen.emplace_back("X-Seen-Trace", value);
        for (const auto& value : req.Values("User-Agent")) seen.emplace_back("X-Seen-Agent", value);
        for (const auto& value : req.Values("Content-Type"))
            seen.emplace_back("X-Seen-Type", value);
        for (const auto& value : req.Values("Authorization"))
            seen.emplace_back("X-Seen-Authorization", value);
        for (const auto& value : req.Values("Cookie")) seen.emplace_back("X-Seen-Cookie", value);
        seen.emplace_back("X-Seen-Target", target);
        // 201 sets the echo apart from the 200 of the other routes and from the redirects.
        conn.Respond(201, seen, req.body);
    }
}

class WinHttpTransport : public ::testing::Test {
protected:
    // Declared before the transport, so it is destroyed after it and outlives any connection the
    // transport still holds.
    LoopbackServer server_{Route};
    std::shared_ptr<Transport> transport_ = NewTransport();
};

using Values = std::vector<std::string>;

TEST_F(WinHttpTransport, GetAndPostCarryHeadersAndBodiesBothWays) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
    auto got = transport_->RoundTrip(Get(ctx, server_.Url("/echo?q=1")));
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->code, 201);
    EXPECT_EQ(got->header["X-Method"], Values{"GET"});
    EXPECT_EQ(got->header["X-Reply"], (Values{"first", "second"}));
    // An empty body still has its length reported, and reading it gives an end at once, not an
    // error.
    EXPECT_EQ(got->header["Content-Length"], Values{"0"});
    EXPECT_FALSE(got->header.contains("X-Seen-Agent"));  // no User-Agent of WinHTTP's own
    auto empty = ReadAll(*got->body);
    ASSERT_TRUE(empty) << empty.error().Message();
    EXPECT_EQ(*empty, "");

    std::string body = "name=value&";
    // Runs through all 256 byte values, zero and line breaks among them, so a body handled as text
    // or cut at a null would come back different. With the 11 characters in front it is 100011
    // bytes.
    for (int i = 0; i < 100'000; ++i) body.push_back(static_cast<char>(i % 256));
    TransportRequest post{.ctx = ctx,
                          .method = "POST",
                          .url = server_.Url("/echo"),
                          .header = {{"Content-Type", {"application/octet-stream"}},
                                     {"User-Agent", {"Probe/1"}},
                                     {"X-Trace-Id", {"one", "two", "three"}}},
                          .body = body,
                          .has_body = true};
    auto posted = transport_->RoundTrip(post);
    ASSERT_TRUE(posted) << posted.error().Message();
    EXPECT_EQ(posted->header["X-Method"], Values{"POST"});
    // Three values under one name must arrive as three, in order, not folded into one line.
    EXPECT_EQ(posted->header["X-Seen-Trace"], (Values{"one", "two", "three"}));
    EXPECT_EQ(posted->header["X-Seen-Agent"], Values{"Probe/1"});
    EXPECT_EQ(posted->header["X-Seen-Type"], Values{"application/octet-stream"});
    auto echoed = ReadAll(*posted->body);
    ASSERT_TRUE(echoed) << echoed.error().Message();
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes instead of 100 KB of
    // binary data.
    EXPECT_TRUE(*echoed == body) << "echoed " << echoed->size() << " of " << body.size();
    cancel();
}

TEST_F(WinHttpTransport, FollowsAtMostTenRedirects) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
    auto ten = transport_->RoundTrip(Get(ctx, server_.Url("/hop/10")));
    ASSERT_TRUE(ten) << ten.error().Message();
    EXPECT_EQ(ten->code, 200);
    EXPECT_EQ(ReadAll(*ten->body).value_or("(failed)"), "arrived");

    // One hop more than the limit is an error; the last redirect is not handed back as a reply.
    auto eleven = transport_->RoundTrip(Get(ctx, server_.Url("/hop/11")));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().Message(), "stopped after 10 redirects");
    cancel();
}

// Go's client on a redirect: credentials go on only to the host first asked
// (or a subdomain of it), whatever the port, and stay behind from the first
// hop elsewhere on; 301-303 turn a request into a GET without its body, 307
// and 308 repeat it whole.
TEST_F(WinHttpTransport, RedirectsCarryCredentialsOnlyToTheSameHost) {
    // Both run the same Route, so wherever a request ends up, the echo tells how it arrived. The
    // second listens on another loopback address, which counts as another host although it is the
    // same machine.
    LoopbackServer next_door{Route};               // the same host, another port
    LoopbackServer elsewhere{Route, "127.0.0.2"};  // another host
    // Builds an address on one server that redirects to `to`. Passing the result of one call as
    // the target of another makes a chain of two hops, as in "back from another host".
    auto via = [](const LoopbackServer& from, int code, const std::string& to) {
        return from.Url("/redirect/" + std::to_string(code) + "?to=" + to);
    };
    struct Case {
        const char* what;
        std::string method, url;
        bool credentials;
        std::string arrives_as, at, body, type;
    };
    // Without a scheme the address takes over that of the redirecting one, here http; its host
    // still decides about the credentials.
    const std::string elsewhere_no_scheme =
        "//127.0.0.2:" + std::to_string(elsewhere.Port()) + "/echo";
    // The last column is the Content-Type on arrival. It goes with the 301, 302 and 303 cases even
    // when the request was a GET from the start, and stays with 307 and 308. "../echo?q=1" is
    // resolved against "/redirect/301", which gives "/echo?q=1".
    const Case cases[] = {
        {"to a path of the same server", "GET", via(server_, 302, "/echo"), true, "GET", "/echo",
         "", ""},
        {"relative to the redirecting address", "GET", via(server_, 301, "../echo?q=1"), true,
         "GET", "/echo?q=1", "", ""},
        {"to another port of the same host", "GET", via(server_, 307, next_door.Url("/echo")), true,
         "GET", "/echo", "", "text/plain"},
        {"to another host", "GET", via(server_, 302, elsewhere.Url("/echo")), false, "GET", "/echo",
         "", ""},
        {"to another host without a scheme", "GET", via(server_, 308, elsewhere_no_scheme), false,
         "GET", "/echo", "", "text/plain"},
        {"back from another host", "GET",
         via(server_, 302, via(elsewhere, 302, server_.Url("/echo"))), false, "GET", "/echo", "",
         ""},
        {"a POST seen other", "POST", via(server_, 303, "/echo"), true, "GET", "/echo", "", ""},
        {"a PUT moved", "PUT", via(server_, 301, next_door.Url("/echo")), true, "GET", "/echo", "",
         ""},
        {"a POST sent on", "POST", via(server_, 307, elsewhere.Url("/echo")), false, "POST",
         "/echo", "form", "text/plain"},
        {"a POST moved for good", "POST", via(server_, 308, "/echo"), true, "POST", "/echo", "form",
         "text/plain"},
    };
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(60));
    for (const auto& c : cases) {
        TransportRequest request{.ctx = ctx,
                                 .method = c.method,
                                 .url = c.url,
                                 .header = {{"Authorization", {"Bearer secret"}},
                                            {"Cookie", {"session=1"}},
                                            {"Content-Type", {"text/plain"}},
                                            {"X-Trace-Id", {"kept"}}},
                                 .body = c.method == "GET" ? "" : "form",
                                 .has_body = c.method != "GET"};
        auto got = transport_->RoundTrip(request);
        ASSERT_TRUE(got) << c.what << ": " << got.error().Message();
        EXPECT_EQ(got->code, 201) << c.what;
        EXPECT_EQ(got->header["X-Seen-Target"], Values{c.at}) << c.what;
        // Credentials held back must be missing altogether, not sent empty: the echo would then
        // report one empty value instead of an empty list.
        EXPECT_EQ(got->header["X-Seen-Authorization"],
                  c.credentials ? Values{"Bearer secret"} : Values{})
            << c.what;
        EXPECT_EQ(got->header["X-Seen-Cookie"], c.credentials ? Values{"session=1"} : Values{})
            << c.what;
        // An ordinary header goes along on every redirect in the table, to another host as well.
        EXPECT_EQ(got->header["X-Seen-Trace"], Values{"kept"}) << c.what;
        EXPECT_EQ(got->header["X-Method"], Values{c.arrives_as}) << c.what;
        EXPECT_EQ(got->header["X-Seen-Type"], c.type.empty() ? Values{} : Values{c.type}) << c.what;
        EXPECT_EQ(ReadAll(*got->body).value_or("(failed)"), c.body) << c.what;
    }
    cancel();
}

TEST_F(WinHttpTransport, LargeBodyStreamsThroughABoundedBuffer) {
    // 8 MiB, sent by the server in 128 pieces. The limit checked at the end is below 1 MiB, so the
    // body cannot fit in the buffer and must be taken from the server while it is being read.
    constexpr size_t kSize = 8u << 20;
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::minutes(2));
    auto got = transport_->RoundTrip(Get(ctx, server_.Url("/big/" + std::to_string(kSize))));
    ASSERT_TRUE(got) << got.error().Message();
    const size_t limit = BodyBufferUseForTest().limit;
    // A reader asking for more than the transport holds gets at most that.
    std::vector<char> chunk(4 * limit);
    size_t total = 0;
    size_t mismatches = 0;
    for (;;) {
        auto n = got->body->Read(chunk.data(), chunk.size());
        ASSERT_TRUE(n) << n.error().Message();
        if (*n == 0) break;
        ASSERT_LE(*n, limit);
        // Differences are counted, so a shifted body gives one failed check instead of millions.
        // `total` is the offset of this piece in the whole body.
        for (size_t i = 0; i < *n; ++i) mismatches += chunk[i] != PatternAt(total + i);
        total += *n;
    }
    EXPECT_EQ(total, kSize);
    EXPECT_EQ(mismatches, 0u);
    const auto use = BodyBufferUseForTest();
    // A peak of 0 would mean that nothing was measured, and the check against the limit would then
    // prove nothing.
    EXPECT_GT(use.peak, 0u);
    EXPECT_LE(use.peak, use.limit);
    EXPECT_LT(use.limit, size_t{1} << 20);
    cancel();
}

TEST_F(WinHttpTransport, DeadlineEndsWaitingForHeadersAndForBody) {
    // The server accepts the request and stays quiet, so the one second runs out inside RoundTrip,
    // before there is a reply.
    auto [silentCtx, cancelSilent] = WithTimeout(Context::Background(), std::chrono::seconds(1));
    auto silent = transport_->RoundTrip(Get(silentCtx, server_.Url("/silent")));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().Message(), "context deadline exceeded");
    EXPECT_TRUE(silent.error().Is(ErrorKind::kDeadlineExceeded));
    cancelSilent();

    auto [halfCtx, cancelHalf] = WithTimeout(Context::Background(), std::chrono::seconds(1));
    auto half = transport_->RoundTrip(Get(halfCtx, server_.Url("/half")));
    // Here the header arrives in time and RoundTrip succeeds; the same deadline then ends the read
    // that waits for the second 1000 bytes. The context must therefore stay in force after
    // RoundTrip has returned.
    ASSERT_TRUE(half) << half.error().Message();
    EXPECT_EQ(half->code, 200);
    auto body = ReadAll(*half->body);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().Message(), "context deadline exceeded");
    EXPECT_TRUE(body.error().Is(ErrorKind::kDeadlineExceeded));
    cancelHalf();
}

TEST_F(WinHttpTransport, CancellingEndsABlockedExchange) {
    // A context that has already ended fails the request even though "/echo" would answer at once.
    auto [ended, cancelEarly] = WithCancel(Context::Background());
    cancelEarly();
    auto before = transport_->RoundTrip(Get(ended, server_.Url("/echo")));
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().Message(), "context canceled");

    auto [ctx, cancel] = WithCancel(Context::Background());
    // The pause gives the main thread time to get into the blocking call, so that the cancel meets
    // a waiting exchange and not one yet to start.
    auto canceller = [&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel();
    };
    std::thread first(canceller);
    auto silent = transport_->RoundTrip(Get(ctx, server_.Url("/silent")));
    // Joined before the checks: ASSERT leaves the test at once, and destroying a thread that is
    // still joinable ends the whole program.
    first.join();
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().Message(), "context canceled");
    EXPECT_TRUE(silent.error().Is(ErrorKind::kCancelled));

    auto [readCtx, cancelRead] = WithCancel(Context::Background());
    auto half = transport_->RoundTrip(Get(readCtx, server_.Url("/half")));
    ASSERT_TRUE(half) << half.error().Message();
    std::string got(kFirstPart, '\0');
    size_t have = 0;
    // A read may return less than asked for, so the loop goes on until the first part is complete.
    // It never asks past those 1000 bytes, and a 0 here would mean that the body ended too early.
    while (have < kFirstPart) {
        auto n = half->body->Read(got.data() + have, got.size() - have);
        ASSERT_TRUE(n) << n.error().Message();
        ASSERT_GT(*n, 0u);
        have += *n;
    }
    EXPECT_EQ(got, std::string(kFirstPart, 'a'));
    // The next read waits for bytes that never come until the context ends.
    std::thread second([&cancelRead] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelRead();
    });
    char more[64];
    auto n = half->body->Read(more, sizeof more);
    // Joined ahead of the checks for the same reason as the first thread.
    second.join();
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().Message(), "context canceled");
    EXPECT_TRUE(n.error().Is(ErrorKind::kCancelled));
}

TEST_F(WinHttpTransport, RefusedConnectionNamesTheAddress) {
    // A port that was just free: nothing listens on it.
    int port = 0;
    {
        // The server picks a port and gives it up at the end of this block, before the request is
        // made.
        LoopbackServer gone{Route};
        port = gone.Port();
    }
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
    auto refused =
        transport_->RoundTrip(Get(ctx, "http://127.0.0.1:" + std::to_string(port) + "/x"));
    ASSERT_FALSE(refused);
    // The text has the form Go's network errors take: the address dialled, the system call, then
    // the system's words for a refused connection.
    EXPECT_EQ(refused.error().Message(),
              "dial tcp 127.0.0.1:" + std::to_string(port) +
                  ": connectex: No connection could be made because the target machine actively "
                  "refused it.");
    cancel();
}

}  // namespace
}  // namespace tarnholt::hreq
