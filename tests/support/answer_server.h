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
    std::string name;
    int level = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("name", &Account::name),
                               json::Field("level", &Account::level));
    }
};

// Answers every request with the status, content type and body the test set.
class AnswerServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Http().Get("/answer", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mu_);
            res.status = status_;
            res.set_content(body_, content_type_);
        });
        server_.Start();
    }
    void Answer(int code, std::string text, std::string type = "application/json") {
        std::lock_guard lock(mu_);
        status_ = code;
        body_ = std::move(text);
        content_type_ = std::move(type);
    }

    SlowServer server_;
    std::mutex mu_;
    int status_ = 200;
    std::string body_;
    std::string content_type_;
};

}  // namespace tarnholt::testing
