/*
 * Exercises the JSON side of Request over a real local HTTP exchange: plain decoding with DoJson,
 * and the envelope read by DoCpApi, which holds either a payload or an error document. Each test
 * stores the reply first and then sends the request, and the server's handler copies that reply
 * into its response. Both sides take the same mutex, since the handler runs on another thread than
 * the test. Where a decoder's message is expected, it is mostly obtained by running the decoder on
 * the same text.
 */
#include "hreq/cpapi.h"

#include <gtest/gtest.h>

#include <mutex>

#include "hreq/request.h"
#include "support/slow_server.h"

namespace tarnholt::hreq {
namespace {

using testing::SlowServer;

struct Account {
    std::string Name;
    int Level = 0;
    // Ties each JSON name to its member, so {"name":"ann","level":3} fills Name and Level.
    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("name", &Account::Name),
                               json::field("level", &Account::Level));
    }
};

// Answers every request with the status, content type and body the test set.
class AnswerServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The route is in place before Start(), so the first request already finds it. The lambda
        // reads the members at request time, which lets a test change the answer between requests.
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

// A 404 whose body decodes counts as success for DoJson, so a caller who cares about the status
// has to look at Code().
TEST_F(AnswerServer, DoJsonDecodesWhateverTheStatus) {
    answer(404, R"({"name":"missing","level":4})");
    Request req = Request::ReqTimeout(std::chrono::seconds(10));
    Account account;
    ASSERT_TRUE(req.SetUrl(server.Url("/answer")).DoJson(account));
    EXPECT_EQ(req.Code(), 404);
    EXPECT_EQ(account.Name, "missing");
    EXPECT_EQ(account.Level, 4);
}

TEST_F(AnswerServer, DoJsonNamesTheExchangeWhenTheBodyIsNotJson) {
    const std::string html = "<html><body>Internal Server Error</body></html>";
    answer(500, html, "text/html");
    Account account;
    // Decoding the same text directly gives the error that DoJson is expected to wrap.
    auto decoderError = json::Unmarshal(html, account);
    ASSERT_FALSE(decoderError);

    const std::string url = server.Url("/answer");
    Request req = Request::ReqTimeout(std::chrono::seconds(10));
    auto done = req.SetUrl(url).DoJson(account);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(),
              "invalid json from GET " + url + " with code 500: " + decoderError.error().message());
    // The decoder's own error stays reachable as the cause, without the text about the exchange in
    // front of it.
    ASSERT_NE(done.error().Cause(), nullptr);
    EXPECT_EQ(done.error().Cause()->message(), decoderError.error().message());
    EXPECT_EQ(req.Code(), 500);
    // A failed decode does not use up the response: its status and body can still be read.
    EXPECT_EQ(req.BodyStringSafe(), html);
}

TEST_F(AnswerServer, CpApiEnvelope) {
    // "down" in quotes is valid JSON but a string, not an object, so it cannot fill a CpApiError.
    // The resulting message is what the case with "response":"down" must report.
    CpApiError probe;
    auto notADocument = json::Unmarshal(R"("down")", probe);
    ASSERT_FALSE(notADocument);
    const std::string url = server.Url("/answer");

    struct Detail {
        std::string type, title, instance;
    };
    struct Case {
        std::string name;
        std::string body;
        bool withTarget;
        std::string wantError;  // empty: success; ending in "*": a prefix
        // When empty, the error must not carry a CpApiError at all.
        std::optional<Detail> wantDetail;
        std::string wantName;  // the target's name afterwards
    };
    // "error" alone decides how "response" is read: the first case has "success":false and still
    // fills the target, the second has "success":true and still fails. The message is "cpapi error
    // " and the type, followed by ": " and the title unless the title is empty. An absent response
    // is an error only if there is a target to fill, while an explicit null is accepted and
    // changes nothing.
    const Case cases[] = {
        {"payload counts whatever success says",
         R"({"success":false,"error":false,"response":{"name":"ann","level":3}})", true, "",
         std::nullopt, "ann"},
        {"error document",
         R"({"success":true,"error":true,"response":{"type":"t","title":"Wrong code","instance":"i"}})",
         true, "cpapi error t: Wrong code", Detail{"t", "Wrong code", "i"}, "before"},
        {"error without title",
         R"({"error":true,"response":{"type":"invalid_credentials","title":""}})", false,
         "cpapi error invalid_credentials", Detail{"invalid_credentials", "", ""}, "before"},
        {"error document that does not decode", R"({"error":true,"response":"down"})", true,
         notADocument.error().message(), std::nullopt, "before"},
        {"absent response with a target", R"({"success":true,"error":false})", true,
         "unexpected end of JSON input", std::nullopt, "before"},
        {"absent response without a target", R"({"success":true,"error":false})", false, "",
         std::nullopt, "before"},
        {"null response leaves the target", R"({"success":true,"error":false,"response":null})",
         true, "", std::nullopt, "before"},
        {"envelope that is not JSON", "Bad Gateway", true,
         "invalid json from GET " + url + " with code 200: *", std::nullopt, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(200, c.body);
        // The starting name "before" shows whether a call touched the target; failures must leave
        // it as it was.
        Account account{"before", 1};
        Request req = Request::ReqTimeout(std::chrono::seconds(10));
        req.SetUrl(url);
        Status done = c.withTarget ? req.DoCpApi(&account) : req.DoCpApi();
        EXPECT_EQ(account.Name, c.wantName);
        if (c.wantError.empty()) {
            EXPECT_TRUE(done) << done.error().message();
            // A successful Status has no error to inspect, so the checks below are for failures
            // only.
            continue;
        }
        ASSERT_FALSE(done);
        // The size minus one drops the "*" itself, leaving the prefix to compare.
        if (c.wantError.ends_with("*"))
            EXPECT_TRUE(
                done.error().message().starts_with(c.wantError.substr(0, c.wantError.size() - 1)))
                << done.error().message();
        else
            EXPECT_EQ(done.error().message(), c.wantError);
        const CpApiError* detail = done.error().As<CpApiError>();
        // Either both are present or neither is, so wantDetail can be dereferenced below once
        // detail is known to be non-null.
        ASSERT_EQ(detail != nullptr, c.wantDetail.has_value());
        if (detail) {
            EXPECT_EQ(detail->Type, c.wantDetail->type);
            EXPECT_EQ(detail->Title, c.wantDetail->title);
            EXPECT_EQ(detail->Instance, c.wantDetail->instance);
        }
    }
}

}  // namespace
}  // namespace tarnholt::hreq
