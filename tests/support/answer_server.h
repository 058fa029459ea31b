// A loopback server whose one address answers with what the test set last,
// and the record its answers carry.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "json/json.h"
#include "support/slow_server.h"

namespace tarnholt::testing {

// The record the answers carry in the tests that decode them.
struct Account {
    std::string Name;
    int Level = 0;
    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("name", &Account::Name),
                               json::field("level", &Account::Level));
    }
};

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
