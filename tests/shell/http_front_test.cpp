#include "shell/http/http_front.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tarnholt::shell {
namespace {

TEST(HttpFront, EventsReachEveryOpenStreamInOrder) {
    bridge::BridgeTable table;
    HttpFront front(table, "t0k3n");
    auto port = front.Listen("127.0.0.1:0");
    ASSERT_TRUE(port) << port.error().message();
    std::thread server([&] { front.Run(); });

    auto readTwoEvents = [&] {
        return std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", *port);
            client.set_read_timeout(20, 0);
            std::string received;
            client.Get("/bridge/events?token=t0k3n", [&](const char* data, size_t len) {
                received.append(data, len);
                auto start = received.find("client:start");
                return start == std::string::npos || received.find("client:stop", start) == std::string::npos;
            });
            return received;
        });
    };
    auto first = readTwoEvents();
    auto second = readTwoEvents();
    // Emit until both streams are subscribed and have seen the stop event.
    for (int i = 0; i < 200 && (first.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
                                second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready);
         ++i) {
        front.Emit("client:start", nlohmann::json::array());
        front.Emit("client:stop", nlohmann::json::array({nullptr}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto* stream : {&first, &second}) {
        std::string text = stream->get();
        auto start = text.find("data: {\"event\":\"client:start\",\"data\":[]}\n\n");
        auto stop = text.find("data: {\"event\":\"client:stop\",\"data\":[null]}\n\n", start);
        ASSERT_NE(start, std::string::npos) << text;
        ASSERT_NE(stop, std::string::npos) << text;
        EXPECT_LT(start, stop);
    }
    front.Stop();
    server.join();
}

TEST(HttpFront, ListensOnLoopbackOnly) {
    bridge::BridgeTable table;
    HttpFront front(table, NewBridgeToken());
    EXPECT_EQ(front.Token().size(), 32u);
    EXPECT_NE(front.Token(), NewBridgeToken());
    for (const char* address : {"0.0.0.0:0", "192.0.2.1:80", "127.0.0.1", "127.0.0.1:x", "127.0.0.1:70000"})
        EXPECT_FALSE(front.Listen(address)) << address;
}

}  // namespace
}  // namespace tarnholt::shell
