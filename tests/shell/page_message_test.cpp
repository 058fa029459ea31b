/*
 * Checks the JSON messages that pass between the page and the launcher: incoming text becomes a
 * call, and results, rejections and events become text for the page. One test goes through
 * DispatchPageMessage to see a bound method's rejection come back as a reply. The cases stress
 * exact output, the nesting limit and bytes that are not UTF-8. The last test covers which
 * addresses may be opened outside the window.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "shell/page_dispatch.h"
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
    EXPECT_EQ(
        ReplyMessage(call->id, {bridge::BridgeReply::Kind::kOk, R"({"b":1,"a":"\u003c"})", ""}),
        R"({"id":7,"ok":true,"result":{"b":1,"a":"\u003c"}})");
    // The id comes back in the type it was sent, here a string and above a number, so the page can
    // match a reply to its call. A rejection carries the error and leaves out the result text.
    EXPECT_EQ(ReplyMessage("x", {bridge::BridgeReply::Kind::kRejected, "null", "no client \"b\""}),
              R"({"id":"x","ok":false,"error":"no client \"b\""})");
    EXPECT_EQ(EventMessage("client:stop", nlohmann::json::array({nullptr})),
              R"({"event":"client:stop","data":[null]})");

    // A message may leave out id and args: the id is then null and the args an empty array. Only
    // the method is required, and it must be a string.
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
    EXPECT_EQ(refused.error().Message(), "a page message may nest at most 64 levels");
    // The string holds 100 brackets, then an escaped quote and one more bracket. The escaped quote
    // must not end the string, or that last bracket would be counted as nesting.
    EXPECT_TRUE(
        ParsePageCall(R"({"method":"Login","args":[")" + std::string(100, '[') + R"(\"["]})"));
}

// A system error text in the local code page or a game's broken output must
// still reach the page as JSON; a throw here would end the launcher.
TEST(PageMessage, TextThatIsNotUtf8ReachesThePageWithReplacementCharacters) {
    // Each broken byte turns into one U+FFFD and the valid text around it stays. In the second
    // case the first two bytes form U+041D and only the third, which lacks its partner, is
    // replaced; in the last, the bracket after the broken byte survives.
    const struct {
        const char* what;
        std::string message;
        std::string text;  // what the page reads back
    } cases[] = {
        {"a lone byte of the local code page",
         ReplyMessage(3, {bridge::BridgeReply::Kind::kRejected, "null",
                          "\xcd\xe5\xf2 \xe4\xee\xf1\xf2\xf3\xef\xe0"}),
         "\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a sequence cut short",
         ReplyMessage(4, {bridge::BridgeReply::Kind::kRejected, "null", "\xd0\x9d\xd0"}),
         "\u041D\uFFFD"},
        {"an event name", EventMessage("game:\xff", nlohmann::json::array()), "game:\uFFFD"},
        {"an event value", EventMessage("game:output", nlohmann::json::array({"line \xc3("})),
         "line \uFFFD("},
    };
    for (const auto& c : cases) {
        // With exceptions turned off, invalid JSON gives a discarded value, so the failure message
        // can name the case.
        auto parsed = nlohmann::json::parse(c.message, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << c.what << ": " << c.message;
        // Picks the field under test: the error of a reply, the name of an event without data, or
        // otherwise the first data value.
        const nlohmann::json& text = parsed.contains("error") ? parsed["error"]
                                     : parsed["data"].empty() ? parsed["event"]
                                                              : parsed["data"][0];
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(PageDispatch, ARejectionThatIsNotUtf8IsRepliedFromItsThread) {
    bridge::BridgeTable bridge;
    bridge.Bind("Fail", []() -> Status {
        return Fail("\xcf\xf3\xf2\xfc \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed");
    });
    std::mutex mu;
    std::condition_variable cv;
    std::string replied;
    // The reply may come from another thread, so the callback stores it under the mutex and wakes
    // the waiting test.
    DispatchPageMessage(R"({"id":9,"method":"Fail","args":[]})", bridge, {},
                        [&](std::string message) {
                            std::lock_guard lock(mu);
                            replied = std::move(message);
                            cv.notify_all();
                        });
    // The lock is taken only after the dispatch, so the callback can never find it held by the
    // thread that made the call.
    std::unique_lock lock(mu);
    // The predicate also covers a reply that arrived before the wait began. After ten seconds
    // without one the test fails instead of hanging.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !replied.empty(); }));
    auto reply = nlohmann::json::parse(replied);
    EXPECT_EQ(reply["id"], 9);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"],
              "\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(ExternalAddress, OnlyWebAndMailAddressesLeaveTheWindow) {
    // The scheme is matched without regard to case, but it is not enough by itself: a web address
    // needs both slashes and a mail address needs something after the colon.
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
