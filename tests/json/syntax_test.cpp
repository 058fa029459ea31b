// The syntax check's fast path against Go's scanner: the same texts accepted,
// the same containers noted. Unmarshal trusts both (unmarshal_test.cpp holds
// Go's messages for the rejected ones).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/quick_check.h"
#include "json/syntax.h"

namespace tarnholt::json {
namespace {

// Runs both checkers on one text and compares the verdicts first, then the noted containers one by
// one. What they noted for a rejected text is not compared. ASSERT_* returns from the function it
// stands in, so this helper must return void, and a failure here does not stop the caller's loop.
void ExpectAgreement(const std::string& text) {
    std::vector<Container> quick, scanned;
    bool accepted = detail::QuickCheck(text, quick);
    auto st = detail::ScanSyntax(text, scanned);
    ASSERT_EQ(accepted, st.has_value())
        << "text: " << text << (st ? "" : "\nscanner: " + st.error().Message());
    if (!accepted) return;
    ASSERT_EQ(quick.size(), scanned.size()) << text;
    for (std::size_t i = 0; i < quick.size(); ++i) {
        EXPECT_EQ(quick[i].end, scanned[i].end) << text << " container " << i;
        EXPECT_EQ(quick[i].next, scanned[i].next) << text << " container " << i;
        EXPECT_EQ(quick[i].count, scanned[i].count) << text << " container " << i;
    }
}

// Containers are listed in the order they open. A container's end is the offset just past its
// closing bracket, count is its number of elements or members, and next is the index of the first
// container that opens after it closes.
TEST(JsonSyntax, NotesEveryContainerWhereItEnds) {
    const std::string text = R"( {"a" : [1, [], {"x":[true]}], "b":{}, "a":null} )";
    std::vector<Container> containers;
    ASSERT_TRUE(CheckSyntax(text, containers));
    struct Want {
        char open;
        std::size_t count;
        std::size_t next;
    };
    // Traced for the first array: it is number 1, holds 1, [] and an object, so its count is 3,
    // and the containers 2 to 4 lie inside it, so next is 5. The outer object counts 3 because the
    // repeated key "a" is counted twice.
    const Want want[] = {{'{', 3, 6}, {'[', 3, 5}, {'[', 0, 3},
                         {'{', 1, 5}, {'[', 1, 5}, {'{', 0, 6}};
    ASSERT_EQ(containers.size(), std::size(want));
    std::size_t from = 0;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        // Finds the openings by searching on from the previous one. This works because no string
        // in the text contains a bracket.
        std::size_t begin = text.find(want[i].open, from);
        from = begin + 1;
        char close = want[i].open == '{' ? '}' : ']';
        EXPECT_EQ(text[containers[i].end - 1], close) << i;
        EXPECT_EQ(containers[i].count, want[i].count) << i;
        EXPECT_EQ(containers[i].next, want[i].next) << i;
    }
    // The text ends with one space after the outer brace, so the end of the outer object is one
    // less than the size.
    EXPECT_EQ(containers[0].end, text.size() - 1);
}

TEST(JsonSyntax, FastPathAcceptsExactlyWhatGoAccepts) {
    // No verdict is listed, because the scanner supplies it. The text with a NUL byte needs an
    // explicit length of 3, or the string would end at the NUL. The last entries probe the nesting
    // limit from both sides.
    const std::string cases[] = {
        "0",
        "-0",
        "-0.0e-0",
        "1E+2",
        "12.50",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "0x1",
        "1.5.3",
        "2x",
        "true",
        "false",
        "null",
        "tru",
        "nul",
        "nulll",
        "True",
        "[true false]",
        R"("")",
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u00e9\uD83D\ude00")",
        R"("\u12")",
        R"("\u12g4")",
        R"("\x")",
        "\"a\tb\"",
        "\"\x7f\xff\xc3\xa9\"",
        "\"abc",
        "\"\\",
        "\"\\u",
        std::string("\"\0\"", 3),
        "[]",
        "{}",
        "[ ]",
        "{ }",
        "[1,]",
        "[,1]",
        "[1 2]",
        "[1,,2]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "{\"a\":1}}",
        "[[]]]",
        "[[]",
        "{\"a\":[}",
        "[{]}",
        " \t\r\n[1]\n",
        "[1] x",
        "{} {}",
        "",
        " ",
        "\xef\xbb\xbf{}",
        std::string(10000, '[') + std::string(10000, ']'),
        std::string(10001, '[') + std::string(10001, ']'),
        std::string(10000, '['),
    };
    for (const auto& text : cases) ExpectAgreement(text);
}

TEST(JsonSyntax, FastPathAgreesOnEveryEditOfADocument) {
    const std::string seed = R"({"k":[1,-2.5e3,"s\u00e9\n",true,false,null,{},[]],"o":{"x":0}})";
    const std::string bytes = "{}[]\":,\\-+.eE0159tfnul \t\x01\x7f\xc3";
    // The seed has 62 bytes and 27 bytes are tried at each place, so this makes 62 * 56 + 28 =
    // 3500 comparisons. The index runs up to the size itself to cover appending a byte and the
    // unchanged seed.
    for (std::size_t i = 0; i <= seed.size(); ++i) {
        if (i < seed.size()) ExpectAgreement(seed.substr(0, i) + seed.substr(i + 1));  // deleted
        for (char b : bytes) {
            ExpectAgreement(seed.substr(0, i) + b + seed.substr(i));  // inserted
            if (i < seed.size())
                ExpectAgreement(seed.substr(0, i) + b + seed.substr(i + 1));  // replaced
        }
        ExpectAgreement(seed.substr(0, i));  // cut short
    }
}

}  // namespace
}  // namespace tarnholt::json
