// A loopback server whose one address answers with what the test set last.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "support/slow_server.h"

namespace tarnholt::testing {

// Answers every request with the status, content type and body the test set.
class AnswerServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.Http().Get("/answer", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mu);
            res.status = status;
            res.set_content(body, contentType);
        });
        server.Start();
    }
    void answer(int code, std::string text, std::string type = "application/json") {
        std::lock_guard lock(mu);
        status = code;
        body = std::move(text);
        contentType = std::move(type);
    }

    SlowServer server;
    std::mutex mu;
    int status = 200;
    std::string body;
    std::string contentType;
};

}  // namespace tarnholt::testing
