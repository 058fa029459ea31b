/*
 * Starts an HttpFront over a small BridgeTable in each test and talks to it over loopback, through
 * an httplib client or, where several requests must share one connection, through a raw socket.
 * Apart from the listening test, which builds the front itself, each test binds its methods first
 * and then hands the table to RunningFront, which supplies the port. The tests cover the order of
 * pushed events, the nesting limit on calls, the host and token checks, connection reuse and the
 * addresses accepted for listening.
 */
#include "shell/http/http_front.h"

#include <httplib.h>

#include "raw_http.h"
#include "running_front.h"
#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tarnholt::shell {
namespace {

using testing::RawConnection;
using testing::RunningFront;

TEST(HttpFront, EventsReachEveryOpenStreamInOrder) {
    bridge::BridgeTable table;
    RunningFront running(table);
    HttpFront& front = *running.front;

    // Each call opens its own client on its own thread, so the two streams are open at once while
    // the test thread emits. The text received so far is the future's value.
    auto read_two_events = [&] {
        return std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", running.port);
            client.set_read_timeout(20, 0);
            std::string received;
            // The receiver returns true to go on reading and false to stop. It stops once a stop
            // event has arrived after a start event, and since the event stream has no natural
            // end, this is how Get comes back. Get's own result is ignored because a stopped read
            // counts as a failed request.
            client.Get("/bridge/events?token=t0k3n", [&](const char* data, size_t len) {
                received.append(data, len);
                auto start = received.find("client:start");
                return start == std::string::npos ||
                       received.find("client:stop", start) == std::string::npos;
            });
            return received;
        });
    };
    auto first = read_two_events();
    auto second = read_two_events();
    // Emit until both streams are subscribed and have seen the stop event.
    for (int i = 0;
         i < 200 && (first.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
                     second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready);
         ++i) {
        // A stream that subscribes late needs a later pair, so the pair is repeated. With 200
        // rounds and 50 ms pauses the loop gives up after about ten seconds, within the client's
        // read timeout of 20 seconds.
        front.Emit("client:start", nlohmann::json::array());
        front.Emit("client:stop", nlohmann::json::array({nullptr}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto* stream : {&first, &second}) {
        std::string text = stream->get();
        // A stream may join between the two emits and see a stop first, so the search for the stop
        // begins at the first start. The blank line after the data is part of the match, as it
        // ends an event in the stream format.
        auto start = text.find("data: {\"event\":\"client:start\",\"data\":[]}\n\n");
        auto stop = text.find("data: {\"event\":\"client:stop\",\"data\":[null]}\n\n", start);
        ASSERT_NE(start, std::string::npos) << text;
        ASSERT_NE(stop, std::string::npos) << text;
        EXPECT_LT(start, stop);
    }
}

TEST(HttpFront, ACallNestedTooDeepIsRefusedBeforeItIsParsed) {
    bridge::BridgeTable table;
    table.Bind("Echo", [](std::string value) { return value; });
    RunningFront running(table);
    httplib::Client client("127.0.0.1", running.port);
    // The call object and its args array already add two levels. A depth of kMaxCallNesting - 2
    // therefore lands exactly on the limit: 62 brackets make 64 levels.
    auto call = [&](int depth) {
        const std::string nested = std::string(depth, '[') + std::string(depth, ']');
        return client.Post("/bridge/call", {{"X-Bridge-Token", "t0k3n"}},
                           R"({"method":"Echo","args":[)" + nested + "]}", "application/json");
    };
    // Within the limit the call goes on to the bridge (which cannot decode it).
    auto fine = call(kMaxCallNesting - 2);
    ASSERT_TRUE(fine);
    // Only the refusal text is ruled out here. Echo wants a string and gets an array, so the call
    // still fails, but in the bridge and not at the nesting check.
    EXPECT_EQ(fine->body.find("nest at most"), std::string::npos) << fine->body;
    for (int depth : {kMaxCallNesting, 65000}) {
        auto refused = call(depth);
        ASSERT_TRUE(refused) << depth;
        EXPECT_EQ(refused->status, 400) << depth;
        // The body is compared as exact text, so the order of its keys counts too.
        EXPECT_EQ(refused->body, R"({"error":"a call may nest at most 64 levels","ok":false})");
    }
}

TEST(HttpFront, AnswersOnlyItsOwnAddressAndTakesTheTokenInTheAddressOnlyForGets) {
    bridge::BridgeTable table;
    table.Bind("Ping", [] { return std::string("pong"); });
    RunningFront running(table);
    httplib::Client client("127.0.0.1", running.port);
    const std::string own = ":" + std::to_string(running.port);
    const std::string call = R"({"method":"Ping","args":[]})";
    // Each row changes the Host header or the place of the token, while the socket itself always
    // connects to loopback. The status thus depends on what the request says and not on where it
    // arrived.
    struct Case {
        std::string host;
        bool token_in_header;
        int status;
    } cases[] = {
        {"127.0.0.1" + own, true, 200},
        {"localhost" + own, true, 200},
        {"[::1]" + own, true, 200},
        {"127.0.0.1" + own, false, 403},        // a POST's token belongs in its header
        {"attacker.example" + own, true, 403},  // a rebound name
        {"127.0.0.1:1", true, 403},
        {"", true, 403},
    };
    for (const Case& c : cases) {
        // An explicit Host header replaces the one httplib would fill in, which lets a row send a
        // foreign name, a wrong port or an empty value.
        httplib::Headers headers{{"Host", c.host}};
        if (c.token_in_header) headers.emplace("X-Bridge-Token", "t0k3n");
        auto res = client.Post(c.token_in_header ? "/bridge/call" : "/bridge/call?token=t0k3n",
                               headers, call, "application/json");
        ASSERT_TRUE(res) << c.host;
        EXPECT_EQ(res->status, c.status) << c.host << (c.token_in_header ? " header" : " query");
    }
    // The page itself comes with the token in its address.
    auto page = client.Get("/?token=t0k3n");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The address of the page carries the token, so the response must not be kept in a cache.
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
}

TEST(HttpFront, AConnectionServesRequestsInTurnUntilAskedToClose) {
    bridge::BridgeTable table;
    table.Bind("Ping", [] { return std::string("pong"); });
    RunningFront running(table);
    const std::string call = R"({"method":"Ping","args":[]})";
    // Content-Length follows directly after the extra headers, so every line in them must bring
    // its own line ending.
    auto post = [&](const std::string& version, const std::string& extra) {
        return "POST /bridge/call " + version + "\r\n" + running.OwnHeaders() + extra +
               "Content-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call;
    };
    struct Case {
        const char* name;
        std::string version;
        std::string last_headers;  // on the last of three requests
        bool open_after;
    } cases[] = {
        {"HTTP/1.1 keeps it open", "HTTP/1.1", "", true},
        {"Connection: close", "HTTP/1.1", "Connection: close\r\n", false},
        {"HTTP/1.0 closes by default", "HTTP/1.0", "", false},
    };
    for (const Case& c : cases) {
        RawConnection conn(running.port);
        // Three in one go: each is read by its own length, none eats into the next.
        const std::string keep = c.version == "HTTP/1.0" ? "Connection: keep-alive\r\n" : "";
        // HTTP/1.0 closes after a response unless asked otherwise, so the first two requests ask
        // to keep the connection. Only the last one goes without, which leaves the default to
        // decide.
        ASSERT_TRUE(conn.Send(post(c.version, keep) + post(c.version, keep) +
                              post(c.version, c.last_headers)));
        for (int i = 0; i < 3; ++i) {
            auto response = conn.ReadResponse();
            ASSERT_TRUE(response) << c.name << " #" << i;
            EXPECT_EQ(response->status, 200) << c.name;
            EXPECT_EQ(response->body, R"({"ok":true,"result":"pong"})") << c.name;
        }
        if (c.open_after) {
            // A further request on the same socket proves that it is still open, since three
            // answers alone would not show it.
            ASSERT_TRUE(conn.Send(post(c.version, "")));
            auto fourth = conn.ReadResponse();
            ASSERT_TRUE(fourth) << c.name;
            EXPECT_EQ(fourth->status, 200) << c.name;
        } else {
            EXPECT_TRUE(conn.EndsWithoutMore()) << c.name;
        }
    }
}

TEST(HttpFront, ListensOnLoopbackOnly) {
    bridge::BridgeTable table;
    HttpFront front(table, NewBridgeToken());
    // The front reports the token it was given, and a second call to NewBridgeToken must yield a
    // different one.
    EXPECT_EQ(front.Token().size(), 32u);
    EXPECT_NE(front.Token(), NewBridgeToken());
    for (const char* address :
         {"0.0.0.0:0", "192.0.2.1:80", "127.0.0.1", "127.0.0.1:x", "127.0.0.1:70000"})
        EXPECT_FALSE(front.Listen(address)) << address;
}

}  // namespace
}  // namespace tarnholt::shell
