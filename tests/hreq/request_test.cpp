/*
 * Covers a Request from setup to body through an echo route that reports back, as JSON, what it
 * received. The first tests check what is sent and how response headers are read; the next ones
 * check requests that fail before or during the exchange, and what is logged for them. An error
 * stays with the request, so later calls for the status, headers or body reflect it. The last
 * tests read bodies of many sizes and ask for a body before any exchange.
 */
#include "hreq/request.h"

#include <gtest/gtest.h>

#include <atomic>

#include "build/build_info.h"
#include "support/log_capture.h"
#include "support/slow_server.h"

namespace tarnholt::hreq {
namespace {

using testing::LogCapture;
using testing::SlowServer;

// What the echo route saw of a request.
struct Echo {
    std::string method;
    std::string user_agent;
    std::string content_type;
    std::string body;
    // Holds each value received under the name, so a header sent twice would show up as two
    // entries.
    std::vector<std::string> trace;
    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("method", &Echo::method), json::Field("userAgent", &Echo::user_agent),
            json::Field("contentType", &Echo::content_type), json::Field("body", &Echo::body),
            json::Field("trace", &Echo::trace));
    }
};

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            // Counts the requests that really reach the route, which lets other tests prove that
            // nothing was sent. It is atomic because the handler runs on a server thread.
            ++hits_;
            nlohmann::json trace = nlohmann::json::array();
            for (size_t i = 0; i < req.get_header_value_count("X-Trace-Id"); ++i)
                trace.push_back(req.get_header_value("X-Trace-Id", i));
            nlohmann::json seen = {{"method", req.method},
                                   {"userAgent", req.get_header_value("User-Agent")},
                                   {"contentType", req.get_header_value("Content-Type")},
                                   {"body", req.body},
                                   {"trace", trace}};
            // Two spellings of one name go out as separate headers, so the client has to gather
            // both values under a single key.
            res.set_header("X-Reply", "first");
            res.set_header("x-reply", "second");
            res.set_content(seen.dump(), "application/json");
        };
        server_.Http().Get("/echo", echo);
        server_.Http().Post("/echo", echo);
        server_.Start();
    }

    SlowServer server_;
    std::atomic<int> hits_{0};
};

// True for "GET URL code 200 in 1.5ms" and the like.
bool IsExchangeLine(const std::string& line, const std::string& head) {
    if (!line.starts_with(head + " in ")) return false;
    // " in " is four characters long, so this leaves just the duration, such as "1.5ms". The value
    // varies from run to run, so only its shape is checked: a leading digit and a unit ending in
    // "s".
    std::string elapsed = line.substr(head.size() + 4);
    return !elapsed.empty() && std::isdigit(static_cast<unsigned char>(elapsed.front())) &&
           elapsed.back() == 's';
}

TEST_F(RequestTest, GetSendsTheLauncherUserAgentUnlessTheCallerSetsOne) {
    LogCapture log;
    const std::string url = server_.Url("/echo");
    Echo echo;
    // A null context is accepted and the exchange runs as usual.
    Request plain(nullptr);
    ASSERT_TRUE(plain.SetUrl(url).DoJson(echo));
    EXPECT_EQ(plain.Code(), 200);
    EXPECT_EQ(plain.Method(), "GET");
    EXPECT_EQ(echo.method, "GET");
    EXPECT_EQ(echo.user_agent, "Tarnholt Launcher " + std::string(build::kLauncherVersion));
    EXPECT_EQ(echo.body, "");

    Request custom = Request::ReqTimeout(std::chrono::seconds(20));
    // The name is given in lower case and must still replace the default value.
    ASSERT_TRUE(custom.SetUrl(url).SetHeader("user-agent", "Probe/1").DoJson(echo));
    EXPECT_EQ(echo.user_agent, "Probe/1");

    auto lines = log.Messages();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_TRUE(IsExchangeLine(line, "GET " + url + " code 200")) << line;
}

TEST_F(RequestTest, JsonBodyIsCompactWithItsContentType) {
    Request req = Request::ReqTimeout(std::chrono::seconds(20));
    req.SetUrl(server_.Url("/echo")).SetMethod("POST");
    req.SetBodyJson(std::map<std::string, std::string>{{"password", "<&>"}, {"login", "ann"}});
    Echo echo;
    ASSERT_TRUE(req.DoJson(echo));
    EXPECT_EQ(echo.method, "POST");
    // The test sets no content type itself; it comes with SetBodyJson.
    EXPECT_EQ(echo.content_type, "application/json");
    EXPECT_EQ(echo.body, R"({"login":"ann","password":"\u003c\u0026\u003e"})");
}

TEST_F(RequestTest, HeadersAreCanonicalWithOneValueEach) {
    Request req(Context::Background());
    // Both spellings become "X-Trace-Id", so the second call replaces the first and only "2" is
    // sent.
    req.SetUrl(server_.Url("/echo")).SetHeader("x-trace-ID", "1").SetHeader("X-TRACE-id", "2");
    Echo echo;
    ASSERT_TRUE(req.DoJson(echo));
    EXPECT_EQ(echo.trace, std::vector<std::string>{"2"});
    ASSERT_NE(req.Header(), nullptr);
    // Response names are made canonical too, and repeated values keep the order in which they were
    // sent.
    EXPECT_EQ(req.Header()->at("X-Reply"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(req.Header()->at("Content-Type"), std::vector<std::string>{"application/json"});
}

struct Unencodable {};

}  // namespace
}  // namespace tarnholt::hreq

// The specialization has to stand outside tarnholt::hreq, which does not enclose json, so the
// namespaces are closed above and opened again below. It must also come before the first
// SetBodyJson call with this type, which would otherwise instantiate the general Codec.
template <>
struct tarnholt::json::Codec<tarnholt::hreq::Unencodable> {
    // Always fails, which gives the next test a body that cannot be encoded.
    static Status Write(Writer&, const tarnholt::hreq::Unencodable&) {
        return Fail("no encoding for this");
    }
    static Status Read(const Value&, tarnholt::hreq::Unencodable&, ReadContext&) { return {}; }
};

namespace tarnholt::hreq {
namespace {

TEST_F(RequestTest, BodyThatCannotBeEncodedIsNeverSent) {
    LogCapture log;
    Request req = Request::ReqTimeout(std::chrono::seconds(20));
    // The setters return the request for chaining and so cannot report a failure; the encoding
    // error is kept until Do().
    req.SetUrl(server_.Url("/echo")).SetMethod("POST").SetBodyJson(Unencodable{});
    auto done = req.Do();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "json marshal: no encoding for this");
    EXPECT_EQ(req.Code(), 0);
    ASSERT_FALSE(req.BodyBytes());
    EXPECT_EQ(req.BodyBytes().error().Message(), "json marshal: no encoding for this");
    EXPECT_EQ(hits_, 0);
    // No exchange was begun, so there is nothing to log.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RequestTest, UnusableRequestFailsWithoutLogLine) {
    struct Case {
        std::string method;
        std::string url;
        std::string want;
    };
    const Case cases[] = {
        {"GET", "::bad", R"(parse "::bad": missing protocol scheme)"},
        {"GET", "ftp://127.0.0.1/file", R"(unsupported protocol scheme "ftp")"},
        {"GET", "127.0.0.1/echo", R"(unsupported protocol scheme "")"},
        {"GET", "", R"(unsupported protocol scheme "")"},
        {"GET", "http:///echo", "http: no Host in request URL"},
        {"GET", "http://127.0.0.1:port/echo",
         R"(parse "http://127.0.0.1:port/echo": invalid port ":port" after host)"},
        {"GET", "http://127.0.0.1/a\nb",
         R"(parse "http://127.0.0.1/a\nb": net/url: invalid control character in URL)"},
        {"BAD METHOD", server_.Url("/echo"), R"(net/http: invalid method "BAD METHOD")"},
    };
    LogCapture log;
    for (const auto& c : cases) {
        Request req(nullptr);
        auto done = req.SetMethod(c.method).SetUrl(c.url).Do();
        ASSERT_FALSE(done) << c.url;
        EXPECT_EQ(done.error().Message(), c.want);
        EXPECT_EQ(req.Code(), 0);
    }
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(hits_, 0);
}

TEST_F(RequestTest, HeaderValueThatWouldSplitTheRequestIsRefused) {
    LogCapture log;
    const std::string url = server_.Url("/echo");
    Request req(nullptr);
    // The line break inside the value would end the Authorization header and start another one, so
    // the whole request is refused.
    auto done = req.SetUrl(url).SetHeader("Authorization", "Bearer s3cret\r\nX-Evil: 1").Do();
    ASSERT_FALSE(done);
    // The error names the header but does not quote its value, which may be a secret.
    EXPECT_EQ(done.error().Message(),
              "Get \"" + url + "\": net/http: invalid header field value for \"Authorization\"");
    EXPECT_EQ(hits_, 0);
    // Holds whether or not a line was logged: any line there is must not contain the value.
    for (const auto& line : log.Messages())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST(Request, RefusedConnectionReadsAsGoDoes) {
    LogCapture log;
    // Relies on nothing listening on port 1 of the local machine, so that the connection is
    // refused.
    const std::string url = "http://127.0.0.1:1/api/login";
    Request req = Request::ReqTimeout(std::chrono::seconds(20));
    req.SetUrl(url)
        .SetMethod("POST")
        .SetHeader("Authorization", "Bearer s3cret")
        .SetBodyString("pw=s3cret");
    auto done = req.Do();
    ASSERT_FALSE(done);
    const std::string want =
        "Post \"" + url + "\": dial tcp 127.0.0.1:1: connect: connection refused";
    EXPECT_EQ(done.error().Message(), want);
    EXPECT_EQ(req.Code(), 0);
    EXPECT_EQ(req.Header(), nullptr);
    char byte;
    // Reading from a failed request gives zero bytes, not an error. The 99 would show up if Read
    // returned an error instead.
    EXPECT_EQ(req.Body().Read(&byte, 1).value_or(99), 0u);
    ASSERT_FALSE(req.BodyBytes());
    // The error of the exchange is kept and given again to whoever asks for the body.
    EXPECT_EQ(req.BodyBytes().error().Message(), want);
    EXPECT_EQ(req.BodyStringSafe(), "");

    auto lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    // Method, URL and error are all that stand before the elapsed time; the header and body set
    // above are not part of the line.
    EXPECT_TRUE(IsExchangeLine(lines[0], "POST " + url + " failed with " + want)) << lines[0];
}

// The body is read into room that grows as it fills; every length around
// the first room and its doublings must come back whole, announced by
// Content-Length or streamed without one.
TEST_F(RequestTest, BodiesOfEveryLengthArriveWholeWithOrWithoutALength) {
    std::string pattern(5 * 1024 * 1024, '\0');
    // Without the i / 251 term the text would repeat every 26 bytes, and a block put in the wrong
    // place could go unnoticed. The term shifts the letters by one every 251 bytes: index 251
    // holds "q" where it would otherwise hold "p".
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    server_.Http().Get(R"(/sized/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(pattern.substr(0, std::stoul(req.matches[1])), "application/octet-stream");
    });
    server_.Http().Get(R"(/streamed/(\d+))", [&](const httplib::Request& req,
                                                 httplib::Response& res) {
        const size_t length = std::stoul(req.matches[1]);
        // The provider runs after this handler has returned, so length is captured by value. The
        // pattern belongs to the test and is used by reference.
        res.set_chunked_content_provider(
            "application/octet-stream", [&, length](size_t offset, httplib::DataSink& sink) {
                // Sends at most 100,000 bytes a call, so the full 5,242,880 take 53 calls, the
                // last with 42,880. For length 0 nothing is written.
                if (offset < length)
                    sink.write(pattern.data() + offset, std::min<size_t>(length - offset, 100'000));
                // True on the call that has just written the last piece, and at once for length 0.
                // Without done() the client would not learn that the body is complete.
                if (offset + 100'000 >= length) sink.done();
                return true;
            });
    });
    for (const char* route : {"sized", "streamed"}) {
        // 16384 is tried with a neighbour on each side, and 65536 is that size doubled twice. The
        // full pattern is 320 times 16384, which is not a power of two, so it ends between two
        // doublings.
        for (size_t length : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385},
                              size_t{65536}, pattern.size()}) {
            Request req(nullptr);
            req.SetUrl(server_.Url(std::string("/") + route + "/" + std::to_string(length)));
            ASSERT_TRUE(req.Do()) << route << " " << length;
            auto body = req.BodyBytes();
            ASSERT_TRUE(body) << route << " " << length;
            EXPECT_EQ(body->size(), length) << route;
            // Compared as a plain bool, because EXPECT_EQ would print both bodies on failure, up
            // to 5 MiB each.
            EXPECT_TRUE(*body == std::string_view(pattern).substr(0, length))
                << route << " " << length;
        }
    }
}

TEST(Request, NothingToReadBeforeTheExchange) {
    Request req(nullptr);
    req.SetUrl("http://127.0.0.1:1/");
    // Asking for the body does not start the exchange: the error is "no response", not a refused
    // connection.
    auto body = req.BodyBytes();
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().Message(), "no response");
    EXPECT_EQ(req.Code(), 0);
    EXPECT_EQ(req.BodyStringSafe(), "");
}

}  // namespace
}  // namespace tarnholt::hreq
