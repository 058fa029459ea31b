#include "shell/page_message.h"

#include <gtest/gtest.h>

#include "shell/window_shell.h"

namespace tarnholt::shell {
namespace {

TEST(PageMessage, CallsParseAndRepliesKeepTheirIdAndExactResult) {
    auto call = ParsePageCall(R"({"id":7,"method":"Login","args":["ann","pw",true]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(call->method, "Login");
    EXPECT_EQ(call->args, nlohmann::json::parse(R"(["ann","pw",true])"));

    // The result text is passed through untouched (our encoder's escapes stay).
    EXPECT_EQ(ReplyMessage(call->id, {bridge::BridgeReply::Kind::Ok, R"({"b":1,"a":"\u003c"})", ""}),
              R"({"id":7,"ok":true,"result":{"b":1,"a":"\u003c"}})");
    EXPECT_EQ(ReplyMessage("x", {bridge::BridgeReply::Kind::Rejected, "null", "no client \"b\""}),
              R"({"id":"x","ok":false,"error":"no client \"b\""})");
    EXPECT_EQ(EventMessage("client:stop", nlohmann::json::array({nullptr})),
              R"({"event":"client:stop","data":[null]})");

    auto bare = ParsePageCall(R"({"method":"shell:quit"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->id.is_null());
    EXPECT_EQ(bare->args, nlohmann::json::array());

    for (const char* bad : {"", "[]", "{\"id\":1}", "{\"method\":3}", "not json"})
        EXPECT_FALSE(ParsePageCall(bad)) << bad;

    // Deep nesting is refused before parsing; brackets inside strings do not count.
    const std::string deep = std::string(65000, '[') + std::string(65000, ']');
    auto refused = ParsePageCall(R"({"id":1,"method":"Login","args":[)" + deep + "]}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "a page message may nest at most 64 levels");
    EXPECT_TRUE(ParsePageCall(R"({"method":"Login","args":[")" + std::string(100, '[') + R"(\"["]})"));
}

TEST(ExternalAddress, OnlyWebAndMailAddressesLeaveTheWindow) {
    const std::pair<const char*, bool> cases[] = {
        {"https://tarnholt.net/help", true},
        {"HTTP://example.org", true},
        {"mailto:support@tarnholt.net", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"app://localhost/index.html", false},
        {"https:", false},
        {"http:/x", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(IsExternalAddress(url), allowed) << url;
}

}  // namespace
}  // namespace tarnholt::shell
