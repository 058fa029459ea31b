/*
 * Checks the step that turns JSON with comments and trailing commas into plain JSON, first on its
 * exact output and then by parsing a cleaned manifest.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace tarnholt::json {
namespace {

TEST(JsonClean, StripsCommentsAndTrailingCommasOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {R"({"a": 1, // note)"
         "\n"
         R"("b": 2})",
         R"({"a": 1,        )"
         "\n"
         R"("b": 2})"},
        {R"({"url": "http://x/*y*/", "s": "a\"//b", "t": "c\\"})",
         R"({"url": "http://x/*y*/", "s": "a\"//b", "t": "c\\"})"},
        {R"(["a\\"// c)", R"(["a\\"    )"},
        {"[1, 2, ]", "[1, 2 ]"},
        {R"({"a": [1, [2, 3,],], })", R"({"a": [1, [2, 3]] })"},
        {R"(["x,]", "y,}",])", R"(["x,]", "y,}"])"},
        {"{\"a\": 1, /* c */ }", "{\"a\": 1         }"},
        {"[1, // one\n  /* two\n */ ]", "[1       \n        \n    ]"},
        {"[1, // x\r\n]", "[1     \r\n]"},
        {"/* head\nline */{\"a\":1}", "       \n       {\"a\":1}"},
        {"{\"a\":1} /* open", "{\"a\":1}        "},
        {"[1, /* open ]", "[1,          "},
        {"[1,\n2]", "[1,\n2]"},
        {"{\"a\": 1 / 2}", "{\"a\": 1 / 2}"},
        {"\"unterminated, ]", "\"unterminated, ]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StripCommentsAndTrailingCommas(c.in), c.out) << c.in;
}

TEST(JsonClean, CleanedManifestParses) {
    const char* manifest = R"({
        // which files to fetch
        "files": [
            {"path": "bin/game.jar", "url": "https://cdn/x//y"}, /* the main jar */
            {"path": "lib/a.so",},
        ],
        "args": ["--flag=/*not a comment*/",],
    })";
    // The map orders its keys, so "args" is written before "files" although the manifest has them
    // the other way round.
    std::map<std::string, Raw> doc;
    ASSERT_TRUE(Unmarshal(StripCommentsAndTrailingCommas(manifest), doc));
    EXPECT_EQ(
        *Marshal(doc),
        R"({"args":["--flag=/*not a comment*/"],"files":[{"path":"bin/game.jar","url":"https://cdn/x//y"},)"
        R"({"path":"lib/a.so"}]})");
}

}  // namespace
}  // namespace tarnholt::json
