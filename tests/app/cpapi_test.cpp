/*
 * Checks how DoCpApi unpacks the envelope around a cpapi answer, with a local server returning a
 * chosen body for each case. The error member decides the outcome: when it is true the response is
 * read as a CpApiError, otherwise as the caller's target, if one was given. A table holds body,
 * expected error and expected target, and one loop runs it.
 */
#include "app/cpapi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/answer_server.h"

namespace tarnholt::app {
namespace {

using hreq::Request;
using testing::Account;
using testing::AnswerServer;

TEST_F(AnswerServer, CpApiEnvelope) {
    CpApiError probe;
    // Takes the decoder's own message for a string where an object belongs, so the expected text
    // below follows the library.
    auto not_a_document = json::Unmarshal(R"("down")", probe);
    ASSERT_FALSE(not_a_document);
    const std::string url = server_.Url("/answer");

    struct Detail {
        std::string type, title, instance;
    };
    struct Case {
        std::string name;
        std::string body;
        bool with_target;
        std::string want_error;  // empty: success; ending in "*": a prefix
        // Empty when the error is not a CpApiError, as with broken JSON.
        std::optional<Detail> want_detail;
        std::string want_name;  // the target's name afterwards
    };
    // A missing response and a null one differ: with a target the first is an error and the second
    // leaves the target alone. Type and title join as "t: Wrong code", and an empty title drops
    // the colon.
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
         not_a_document.error().Message(), std::nullopt, "before"},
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
        Answer(200, c.body);
        // The starting name shows whether a failed or empty answer wrote to the target.
        Account account{"before", 1};
        Request req = Request::ReqTimeout(std::chrono::seconds(10));
        req.SetUrl(url);
        Status done = c.with_target ? DoCpApi(req, &account) : DoCpApi(req);
        EXPECT_EQ(account.name, c.want_name);
        if (c.want_error.empty()) {
            EXPECT_TRUE(done) << done.error().Message();
            continue;
        }
        ASSERT_FALSE(done);
        // An expectation such as "with code 200: *" is compared only up to the star, which leaves
        // the decoder's own words open.
        if (c.want_error.ends_with("*"))
            EXPECT_TRUE(
                done.error().Message().starts_with(c.want_error.substr(0, c.want_error.size() - 1)))
                << done.error().Message();
        else
            EXPECT_EQ(done.error().Message(), c.want_error);
        const CpApiError* detail = done.error().As<CpApiError>();
        // Stops here on a mismatch, so the reads of want_detail below have a value.
        ASSERT_EQ(detail != nullptr, c.want_detail.has_value());
        if (detail) {
            EXPECT_EQ(detail->type, c.want_detail->type);
            EXPECT_EQ(detail->title, c.want_detail->title);
            EXPECT_EQ(detail->instance, c.want_detail->instance);
        }
    }
}

}  // namespace
}  // namespace tarnholt::app
