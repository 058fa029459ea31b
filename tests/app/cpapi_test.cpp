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
        std::optional<Detail> wantDetail;
        std::string wantName;  // the target's name afterwards
    };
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
        Account account{"before", 1};
        Request req = Request::ReqTimeout(std::chrono::seconds(10));
        req.SetUrl(url);
        Status done = c.withTarget ? DoCpApi(req, &account) : DoCpApi(req);
        EXPECT_EQ(account.Name, c.wantName);
        if (c.wantError.empty()) {
            EXPECT_TRUE(done) << done.error().message();
            continue;
        }
        ASSERT_FALSE(done);
        if (c.wantError.ends_with("*"))
            EXPECT_TRUE(
                done.error().message().starts_with(c.wantError.substr(0, c.wantError.size() - 1)))
                << done.error().message();
        else
            EXPECT_EQ(done.error().message(), c.wantError);
        const CpApiError* detail = done.error().As<CpApiError>();
        ASSERT_EQ(detail != nullptr, c.wantDetail.has_value());
        if (detail) {
            EXPECT_EQ(detail->Type, c.wantDetail->type);
            EXPECT_EQ(detail->Title, c.wantDetail->title);
            EXPECT_EQ(detail->Instance, c.wantDetail->instance);
        }
    }
}

}  // namespace
}  // namespace tarnholt::app
