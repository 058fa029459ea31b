/*
 * Checks the two stages of reading a request head: HeadScanner finds where the head ends while
 * bytes are still arriving, and ParseRequestHead turns a complete head into a request. The scanner
 * answers that it needs more, is done, or refuses with a status once a limit is passed. The parser
 * gives either the fields or an error carrying a HeadRefusal with the status to send. Most checks
 * are tables of inputs, with limits set low enough for short texts to cross them.
 */
#include "http_server/http_request.h"

#include <gtest/gtest.h>

namespace tarnholt::http_server {
namespace {

using namespace std::string_literals;

// Feeds `text` a piece at a time, as it may arrive, and gives what the
// scanner made of it.
std::pair<HeadScanner::Step, HeadScanner> Scan(const std::string& text, const HttpLimits& limits,
                                               size_t piece) {
    HeadScanner scanner(limits);
    HeadScanner::Step step = HeadScanner::Step::kMore;
    // Stops at the first answer other than kMore, so a refusal or an end found early is what the
    // caller sees. An empty `text` is never scanned and gives kMore.
    for (size_t end = 0; step == HeadScanner::Step::kMore && end < text.size();) {
        end = std::min(end + piece, text.size());
        // The scanner is handed everything received so far, not just the new piece, so the
        // positions it reports count from the start of `text`.
        step = scanner.Scan(std::string_view(text).substr(0, end));
    }
    return {step, scanner};
}

TEST(HttpRequest, TheHeadEndsAtTheFirstBlankLineOrIsRefusedOnceOverALimit) {
    HttpLimits limits;
    // The request line and the fields have separate limits, told apart by status: 414 for the
    // first, 431 for the others. Forty bare line feeds give 414, so blank lines before the request
    // count against the first limit.
    limits.max_request_line = 32;
    limits.max_header_bytes = 64;
    // Four fields of 6 bytes each stay well under the 64 bytes allowed, so the "too many lines"
    // case is refused for its count alone.
    limits.max_header_lines = 3;
    struct Case {
        const char* name;
        std::string text;
        HeadScanner::Step step;
        // HeadEnd() for kDone, the status for kRefused, and not looked at for kMore. The end lies
        // just past the blank line: 16 bytes of request line, 6 of "A: 1" and 2 of blank line make
        // 24, and "body" is left out.
        size_t end_or_status;
    } cases[] = {
        {"a whole head and a body", "GET / HTTP/1.1\r\nA: 1\r\n\r\nbody", HeadScanner::Step::kDone,
         24},
        {"bare line feeds", "GET / HTTP/1.1\nA: 1\n\n", HeadScanner::Step::kDone, 21},
        {"blank lines before it", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadScanner::Step::kDone, 22},
        {"not yet complete", "GET / HTTP/1.1\r\nA: 1\r\n", HeadScanner::Step::kMore, 0},
        {"a request line too long, unended", "GET /" + std::string(40, 'a'),
         HeadScanner::Step::kRefused, 414},
        {"a request line too long, ended", "GET /" + std::string(30, 'a') + " HTTP/1.1\r\n\r\n",
         HeadScanner::Step::kRefused, 414},
        {"endless blank lines", std::string(40, '\n'), HeadScanner::Step::kRefused, 414},
        {"too many lines", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n",
         HeadScanner::Step::kRefused, 431},
        {"fields too long, unended", "GET / HTTP/1.1\r\nA: " + std::string(80, 'a'),
         HeadScanner::Step::kRefused, 431},
        {"fields too long, ended", "GET / HTTP/1.1\r\nA: " + std::string(70, 'a') + "\r\n\r\n",
         HeadScanner::Step::kRefused, 431},
    };
    // The outcome must not depend on how the bytes were split. Pieces of one byte also part each
    // "\r" from its "\n".
    for (const Case& c : cases)
        for (size_t piece : {size_t(1), size_t(7), c.text.size()}) {
            auto [step, scanner] = Scan(c.text, limits, piece);
            EXPECT_EQ(step, c.step) << c.name << " in pieces of " << piece;
            if (c.step == HeadScanner::Step::kDone) {
                EXPECT_EQ(scanner.HeadEnd(), c.end_or_status) << c.name;
            } else if (c.step == HeadScanner::Step::kRefused) {
                EXPECT_EQ(scanner.Refusal(), c.end_or_status) << c.name;
            }
        }
}

TEST(HttpRequest, AHeadIsReadAsABrowserSendsIt) {
    // The leading blank line is skipped, and field names and the values of Connection and Expect
    // are written in unusual case to show that case does not matter there.
    auto request = ParseRequestHead(
        "\r\nPOST /a%20b/c.js?token=t%2Bk&x=1+2&flag HTTP/1.1\r\n"
        "host: 127.0.0.1:80\r\nX-Bridge-Token:  t0k  \r\ncontent-length: 00012\r\n"
        "Connection: Upgrade, Close\r\nExpect: 100-Continue\r\n\r\n",
        HttpLimits{});
    ASSERT_TRUE(request) << request.error().Message();
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path, "/a b/c.js");
    // The path is decoded but the query stays as sent; QueryValue decodes each value when asked.
    // Decoding earlier would turn "%2B" into a plus, which would then read as a space.
    EXPECT_EQ(request->query, "token=t%2Bk&x=1+2&flag");
    EXPECT_EQ(request->QueryValue("token"), "t+k");
    EXPECT_EQ(request->QueryValue("x"), "1 2");
    // A name without "=" is present with an empty value, while an absent one gives nullopt. "tok"
    // must not match as the start of "token".
    EXPECT_EQ(request->QueryValue("flag"), "");
    EXPECT_EQ(request->QueryValue("tok"), std::nullopt);
    // Header gives a pointer, null when the field is absent, so this is asserted before the value
    // is read.
    ASSERT_NE(request->Header("Host"), nullptr);
    EXPECT_EQ(*request->Header("HOST"), "127.0.0.1:80");
    EXPECT_EQ(*request->Header("x-bridge-token"), "t0k");
    EXPECT_EQ(request->Header("Cookie"), nullptr);
    // Leading zeros do not make the length octal: "00012" is 12, not 10.
    EXPECT_EQ(request->content_length, 12u);
    // "Close" counts even as the second item of the list, and overrides the HTTP/1.1 default.
    EXPECT_FALSE(request->keep_alive);
    EXPECT_TRUE(request->expects_continue);
}

// HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to keep alive.
TEST(HttpRequest, KeepAliveFollowsTheVersionAndTheConnectionField) {
    struct Case {
        const char* head;
        bool keep_alive;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        auto request = ParseRequestHead(c.head, HttpLimits{});
        ASSERT_TRUE(request) << c.head;
        EXPECT_EQ(request->keep_alive, c.keep_alive) << c.head;
    }
}

TEST(HttpRequest, HeadsOthersCouldReadDifferentlyAreRefused) {
    HttpLimits limits;
    // Makes a Content-Length of 101 the smallest one refused with 413. A number too large for 64
    // bits gets 413 as well, not the 400 of a malformed one.
    limits.max_body = 100;
    struct Case {
        const char* name;
        // A std::string, since one head holds a NUL. Its literal needs the `s` suffix to keep its
        // full length; converted from a plain pointer it would end at the NUL and test something
        // else.
        std::string head;
        int status;
    } cases[] = {
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"a method with a slash", "G/T / HTTP/1.1\r\n\r\n", 400},
        {"an absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", 400},
        {"an asterisk", "OPTIONS * HTTP/1.1\r\n\r\n", 400},
        {"a broken escape", "GET /%zz HTTP/1.1\r\n\r\n", 400},
        {"a cut escape", "GET /a% HTTP/1.1\r\n\r\n", 400},
        {"a control character in the target", "GET /\x01 HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", 505},
        {"HTTP/1.2", "GET / HTTP/1.2\r\n\r\n", 505},
        {"not HTTP", "GET / HTCPCP/1.0\r\n\r\n", 400},
        {"a folded field", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", 400},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"a bare carriage return", "GET / HTTP/1.1\r\nA: 1\r2\r\n\r\n", 400},
        {"a NUL in a value", "GET / HTTP/1.1\r\nA: 1\0002\r\n\r\n"s, 400},
        {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"any transfer coding",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: identity\r\n\r\n", 501},
        {"a length not a number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 400},
        {"a signed length", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
        {"an empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"two lengths that differ",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"a length over the limit", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"a length past 64 bits",
         "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"an unknown expectation", "POST / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n", 417},
    };
    for (const Case& c : cases) {
        auto request = ParseRequestHead(c.head, limits);
        ASSERT_FALSE(request) << c.name;
        // As gives null for an error of another kind, so this must hold before `status` is read.
        ASSERT_NE(request.error().As<HeadRefusal>(), nullptr) << c.name;
        EXPECT_EQ(request.error().As<HeadRefusal>()->status, c.status) << c.name;
    }
    // The same length twice is one length.
    auto twice = ParseRequestHead(
        "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", limits);
    // Only lengths that disagree are refused; 5 and 6 above gave 400.
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->content_length, 5u);
}

}  // namespace
}  // namespace tarnholt::http_server
