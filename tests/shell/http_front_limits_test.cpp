// The loopback front against clients that send too much, too slowly, never
// read, or come in crowds, and stopped while calls are still running.
#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "raw_http.h"
#include "running_front.h"
#include "shell/http/http_front.h"

namespace tarnholt::shell {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::RunningFront;

const std::string kPing = R"({"method":"Ping","args":[]})";

std::string Post(const RunningFront& running, const std::string& body,
                 const std::string& extra = "") {
    return "POST /bridge/call HTTP/1.1\r\n" + running.OwnHeaders() + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bridge::BridgeTable PingTable() {
    bridge::BridgeTable table;
    table.Bind("Ping", [] { return std::string("pong"); });
    return table;
}

TEST(HttpFrontLimits, ARefusedRequestIsAnsweredAndItsConnectionEnds) {
    const auto table = PingTable();
    RunningFront running(table);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(running.port) + "\r\n";
    const std::string own = running.OwnHeaders();
    // Would be answered 200 if it were taken for a request of its own.
    const std::string smuggled = "GET /?token=t0k3n HTTP/1.1\r\n" + host + "\r\n";
    std::string many_lines, long_lines;
    for (int i = 0; i < 101; ++i) many_lines += "X-Pad: 1\r\n";
    for (int i = 0; i < 9; ++i) long_lines += "X-Pad: " + std::string(8000, 'p') + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no token, its body a request",
         "POST /bridge/call HTTP/1.1\r\n" + host +
             "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
         403},
        {"no token and no length", "POST /bridge/call HTTP/1.1\r\n" + host + "\r\n" + smuggled,
         403},
        {"another site's name",
         "POST /bridge/call HTTP/1.1\r\nHost: rebound.example:" + std::to_string(running.port) +
             "\r\nX-Bridge-Token: t0k3n\r\n\r\n" + smuggled,
         403},
        {"a gigabyte announced",
         "POST /bridge/call HTTP/1.1\r\n" + own + "Content-Length: 1073741824\r\n\r\n", 413},
        {"a chunked body",
         "POST /bridge/call HTTP/1.1\r\n" + own +
             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         501},
        {"a request line over 8 KiB",
         "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + own + "\r\n", 414},
        {"over 100 header lines", "GET / HTTP/1.1\r\n" + own + many_lines + "\r\n", 431},
        {"header fields over 64 KiB", "GET / HTTP/1.1\r\n" + own + long_lines + "\r\n", 431},
        {"a malformed field", "GET / HTTP/1.1\r\n" + own + "Bad Name: x\r\n\r\n" + smuggled, 400},
        {"a call the bridge refuses", Post(running, R"({"method":"NoSuch","args":[]})") + smuggled,
         400},
    };
    for (const Case& c : cases) {
        RawConnection conn(running.port);
        ASSERT_TRUE(conn.Send(c.request)) << c.name;
        auto response = conn.ReadResponse();
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_NE(response->head.find("\r\nConnection: close"), std::string::npos) << c.name;
        // Nothing after the refusal is answered, and the server takes no more
        // bytes: however much a client goes on sending, it is not kept.
        EXPECT_TRUE(conn.EndsWithoutMore()) << c.name;
        EXPECT_TRUE(conn.RefusesMoreWithin(64 << 20)) << c.name;
    }
}

TEST(HttpFrontLimits, SlowAndSilentClientsAreCutOff) {
    const auto table = PingTable();
    http_server::HttpLimits limits;
    limits.idle_timeout = 300ms;
    limits.head_timeout = 500ms;
    limits.body_timeout = 1s;
    RunningFront running(table, limits);
    // A body of 120 bytes: still dripping long after the body's deadline.
    const std::string call = Post(running, kPing + std::string(120 - kPing.size(), ' '));
    const size_t head_size = call.find("\r\n\r\n") + 4;
    struct Case {
        const char* name;
        std::string at_once;
        std::string dripped;  // a byte every 50 ms
        std::vector<int> statuses;
    } cases[] = {
        {"a head a byte at a time", "", call, {408}},
        {"a body a byte at a time", call.substr(0, head_size), call.substr(head_size), {408}},
        {"a connection that never speaks", "", "", {}},
        {"a connection idle after its answer", call, "", {200}},
    };
    for (const Case& c : cases) {
        RawConnection conn(running.port);
        ASSERT_TRUE(conn.Send(c.at_once)) << c.name;
        for (char byte : c.dripped)
            if (!conn.Send(std::string_view(&byte, 1)) || conn.Readable(50ms)) break;
        for (int status : c.statuses) {
            auto response = conn.ReadResponse();
            ASSERT_TRUE(response) << c.name;
            EXPECT_EQ(response->status, status) << c.name;
        }
        EXPECT_TRUE(conn.EndsWithoutMore()) << c.name;
    }
}

TEST(HttpFrontLimits, BigAnswersGoOutWholeAndAClientThatNeverReadsIsDropped) {
    constexpr size_t kBig = 8 << 20;  // well beyond what the sockets buffer
    bridge::BridgeTable table;
    table.Bind("Big", [] { return std::string(kBig, 'b'); });
    http_server::HttpLimits limits;
    limits.write_timeout = 2s;
    RunningFront running(table, limits);
    const std::string call = Post(running, R"({"method":"Big","args":[]})");

    RawConnection reader(running.port);
    ASSERT_TRUE(reader.Send(call));
    auto whole = reader.ReadResponse();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body.size(), kBig + std::string(R"({"ok":true,"result":""})").size());

    RawConnection sleeper(running.port, /*receiveBuffer=*/64 * 1024);
    ASSERT_TRUE(sleeper.Send(call));
    // The answer has begun; from now on the client reads nothing for longer
    // than the server may wait.
    ASSERT_TRUE(sleeper.Readable(RawConnection::kGuard));
    std::this_thread::sleep_for(2 * limits.write_timeout);
    EXPECT_FALSE(sleeper.ReadResponse()) << "the server waited for a client that did not read";
}

TEST(HttpFrontLimits, OpenEventStreamsAndStalledClientsLeaveRoomForCalls) {
    const auto table = PingTable();
    RunningFront running(table);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<RawConnection>(running.port));
        ASSERT_TRUE(
            held.back()->Send("GET /bridge/events HTTP/1.1\r\n" + running.OwnHeaders() + "\r\n"));
    }
    for (auto& stream : held) {
        auto head = stream->ReadHead();
        ASSERT_TRUE(head) << "an event stream did not open";
        EXPECT_NE(head->head.find("text/event-stream"), std::string::npos);
    }
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(running.port));
        ASSERT_TRUE(held.back()->Send("POST /bridge/call HTTP/1.1\r\nHo"));
    }
    httplib::Client client("127.0.0.1", running.port);
    client.set_read_timeout(20, 0);
    auto res =
        client.Post("/bridge/call", {{"X-Bridge-Token", "t0k3n"}}, kPing, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"ok":true,"result":"pong"})");
}

TEST(HttpFrontLimits, TwoHundredCallsRunAtOnce) {
    constexpr int kCalls = 200;
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    bridge::BridgeTable table;
    // Each call waits until all have arrived: only calls running side by
    // side can all say yes.
    table.Bind("Gather", [&] {
        std::unique_lock lock(mu);
        ++arrived;
        cv.notify_all();
        return cv.wait_for(lock, 30s, [&] { return arrived >= kCalls; });
    });
    RunningFront running(table);
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.push_back(std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", running.port);
            client.set_read_timeout(60, 0);
            auto res = client.Post("/bridge/call", {{"X-Bridge-Token", "t0k3n"}},
                                   R"({"method":"Gather","args":[]})", "application/json");
            return res ? std::to_string(res->status) + " " + res->body : "no answer";
        }));
    for (auto& call : calls) EXPECT_EQ(call.get(), R"(200 {"ok":true,"result":true})");
}

TEST(HttpFrontLimits, BeyondTheConnectionCapClientsWaitTheirTurn) {
    const auto table = PingTable();
    http_server::HttpLimits limits;
    limits.max_connections = 2;
    RunningFront running(table, limits);
    RawConnection first(running.port), second(running.port);
    for (RawConnection* conn : {&first, &second}) {
        ASSERT_TRUE(conn->Send(Post(running, kPing)));
        auto answer = conn->ReadResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    RawConnection third(running.port);
    ASSERT_TRUE(third.Send(Post(running, kPing)));
    EXPECT_FALSE(third.Readable(500ms)) << "a third connection was served beside two";
    first.Close();
    auto answer = third.ReadResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST(HttpFrontLimits, StopReturnsRunAtOnceAndRunningCallsStillAnswer) {
    for (bool from_page : {false, true}) {
        SCOPED_TRACE(from_page ? "quit from the page" : "Stop");
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        bridge::BridgeTable table;
        table.Bind("Block", [&] {
            entered.set_value();
            released.wait();
            return std::string("done");
        });
        http_server::HttpLimits limits;
        limits.idle_timeout = limits.head_timeout = 60s;  // only the stop may end them
        auto running = std::make_unique<RunningFront>(table, limits);

        auto blocked = std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", running->port);
            client.set_read_timeout(60, 0);
            auto res = client.Post("/bridge/call", {{"X-Bridge-Token", "t0k3n"}},
                                   R"({"method":"Block","args":[]})", "application/json");
            return res ? res->body : "no answer";
        });
        ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
        RawConnection stream(running->port), idle(running->port), mid_head(running->port);
        ASSERT_TRUE(
            stream.Send("GET /bridge/events HTTP/1.1\r\n" + running->OwnHeaders() + "\r\n"));
        ASSERT_TRUE(stream.ReadHead());
        ASSERT_TRUE(mid_head.Send("POST /bridge/call HTTP/1.1\r\n"));

        if (from_page) {
            RawConnection page(running->port);
            ASSERT_TRUE(
                page.Send("POST /shell/quit HTTP/1.1\r\n" + running->OwnHeaders() + "\r\n"));
            auto quit = page.ReadResponse();
            ASSERT_TRUE(quit);
            EXPECT_EQ(quit->body, R"({"ok":true})");
        } else {
            running->front->Stop();
        }
        EXPECT_TRUE(running->RunReturns()) << "Run waited for a running call";
        for (RawConnection* conn : {&stream, &idle, &mid_head})
            EXPECT_TRUE(conn->EndsWithoutMore());

        release.set_value();
        EXPECT_EQ(blocked.get(), R"({"ok":true,"result":"done"})");
        running.reset();
    }
}

}  // namespace
}  // namespace tarnholt::shell
