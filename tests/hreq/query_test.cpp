/*
 * Checks the text helpers behind a request's address and headers: encoding a parameter map as a
 * query, joining it to an address, and bringing header names to one spelling. Each test is a table
 * of inputs and exact results, and no server is involved.
 */
#include "hreq/query.h"

#include <gtest/gtest.h>

#include "hreq/transport.h"

namespace tarnholt::hreq {
namespace {

TEST(QueryString, EscapesForAQueryInKeyOrder) {
    struct Case {
        std::map<std::string, std::string> params;
        std::string want;
    };
    // The map orders keys by byte, so the empty key comes first and "B" precedes "a". A space
    // becomes "+", which is why a real "+" must be written %2B. Text outside ASCII is escaped byte
    // by byte: "ü" is two bytes in UTF-8 and gives %C3%BC.
    const Case cases[] = {
        {{}, ""},
        {{{"b", "2"}, {"a", "x y"}}, "a=x+y&b=2"},
        {{{"arch", "windows-amd64"}}, "arch=windows-amd64"},
        {{{"q", "a&b=c/d?e#f+g%h"}}, "q=a%26b%3Dc%2Fd%3Fe%23f%2Bg%25h"},
        {{{"keep", "AZaz09-_.~"}}, "keep=AZaz09-_.~"},
        {{{"ümlaut key", "é\t\n"}}, "%C3%BCmlaut+key=%C3%A9%09%0A"},
        {{{"", ""}, {"B", "x"}, {"a", ""}}, "=&B=x&a="},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryString(c.params), c.want);
}

TEST(UriAppendParams, StartsOrContinuesTheQuery) {
    const std::map<std::string, std::string> arch{{"arch", "windows-amd64"}};
    struct Case {
        std::string address;
        std::map<std::string, std::string> params;
        std::string want;
    };
    // A "?" anywhere in these addresses means the query has begun, so even a trailing "?" is
    // followed by "&". Empty parameters add nothing, not even the "?".
    const Case cases[] = {
        {"https://cdn.example/launcher", arch, "https://cdn.example/launcher?arch=windows-amd64"},
        {"https://cdn.example/launcher?v=2", arch,
         "https://cdn.example/launcher?v=2&arch=windows-amd64"},
        {"https://cdn.example/launcher?", arch, "https://cdn.example/launcher?&arch=windows-amd64"},
        {"https://cdn.example/launcher", {}, "https://cdn.example/launcher"},
        {"https://cdn.example/launcher?v=2", {}, "https://cdn.example/launcher?v=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UriAppendParams(c.address, c.params), c.want) << c.address;
}

TEST(CanonicalHeaderKey, CapitalisesEachDashSeparatedWord) {
    // Letters after the first of a word are lowered, so "ID" ends up as "Id". Only a dash starts a
    // new word; an underscore does not.
    const std::pair<std::string, std::string> cases[] = {
        {"content-type", "Content-Type"},
        {"USER-AGENT", "User-Agent"},
        {"x-trace-ID", "X-Trace-Id"},
        {"www-authenticate", "Www-Authenticate"},
        {"-lead--double-", "-Lead--Double-"},
        {"snake_case", "Snake_case"},
        {"a1-b2", "A1-B2"},
        {"", ""},
        // Not a token: left alone.
        {"bad name", "bad name"},
        {"colon:name", "colon:name"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

}  // namespace
}  // namespace tarnholt::hreq
