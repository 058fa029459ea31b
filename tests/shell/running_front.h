// An HttpFront listening on a free loopback port and serving from a thread
// of the test until the test ends it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "shell/http/http_front.h"

namespace tarnholt::testing {

class RunningFront {
public:
    explicit RunningFront(const bridge::BridgeTable& table, http_server::HttpLimits limits = {},
                          std::string token = "t0k3n")
        : front(std::make_unique<shell::HttpFront>(table, std::move(token), "", limits)) {
        auto bound = front->Listen("127.0.0.1:0");
        if (!bound) throw std::runtime_error(bound.error().Message());
        port = *bound;
        running = std::async(std::launch::async, [this] { front->Run(); });
    }
    ~RunningFront() {
        front->Stop();
        running.wait();
    }

    // Whether Run has returned within `guard`.
    bool RunReturns(std::chrono::seconds guard = std::chrono::seconds(10)) {
        return running.wait_for(guard) == std::future_status::ready;
    }

    // "Host: 127.0.0.1:PORT" and the token, for raw requests.
    std::string OwnHeaders() const {
        return "Host: 127.0.0.1:" + std::to_string(port) + "\r\nX-Bridge-Token: " + front->Token() +
               "\r\n";
    }

    std::unique_ptr<shell::HttpFront> front;
    int port = 0;
    std::future<void> running;
};

}  // namespace tarnholt::testing
