/*
 * Checks the glob functions at three levels: matching a pattern against a path string, checking
 * and cutting up a pattern, and listing the files below a folder. The string tests run through
 * tables of cases and print the pattern when one fails. The listing tests build small trees in a
 * temporary folder and compare whole lists, so order and relative form count as well as content.
 * The last test joins the parts: a pattern is split, its fixed part is added to the folder, and
 * the rest is listed from there.
 */
#include "glob/glob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "support/temp_dir.h"

namespace tarnholt::glob {
namespace {

TEST(Match, FollowsDoublestarRules) {
    struct Case {
        const char* pattern;
        const char* path;
        bool want;
    };
    // Classes are read before braces are split: "{[,],x}" has the alternatives "[,]" and "x", so
    // it matches a lone comma. An empty alternative is allowed, which is how "x{,y}z" matches
    // "xz".
    const Case cases[] = {
        // whole path, case-sensitive, "/" only separator
        {"a/b.txt", "a/b.txt", true},
        {"a/b.txt", "a/b.txt/c", false},
        {"a/b.txt", "A/b.txt", false},
        {"a/b", "a\\b", false},
        // "*" and "?" stay inside one element
        {"client/*.jar", "client/a.jar", true},
        {"client/*.jar", "client/mods/b.jar", false},
        {"*", "", true},
        {"*.jar", ".jar", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"a?c", "abc", true},
        {"a?c", "a/c", false},
        {"a?c", "ac", false},
        {"a?c", "a\xC3\xA9" "c", true},  // one character, two bytes
        // "**" as a whole element
        {"client/**/*.jar", "client/a.jar", true},
        {"client/**/*.jar", "client/mods/x/b.jar", true},
        {"client/**/*.jar", "other/a.jar", false},
        {"client/**/*.jar", "client/mods/b.txt", false},
        {"dir/**/x.jar", "dir/x.jar", true},
        {"dir/**/x.jar", "dir/a/b/x.jar", true},
        {"dir/**/x.jar", "dirx.jar", false},
        {"dir/**", "dir/a/b/c", true},
        {"dir/**", "dir", true},
        {"dir/**", "dirt/a", false},
        {"**", "a/b/c", true},
        {"**/x", "x", true},
        {"**/x", "a/b/x", true},
        {"**/x", "a/bx", false},
        {"a/**/b/**/c", "a/b/c", true},
        {"a/**/b/**/c", "a/x/b/y/z/c", true},
        {"a/**/b/**/c", "a/x/y/z/c", false},
        // "**" inside an element is a single "*"
        {"a/**b", "a/xb", true},
        {"a/**b", "a/x/b", false},
        {"a**/b", "ax/b", true},
        {"a**/b", "ax/y/b", false},
        // classes
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[abz]", "z", true},
        {"[^a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "bx", false},
        {"a[^x]b", "a/b", false},
        {"a[/]b", "a/b", false},
        {"[0-9][0-9]", "42", true},
        {"[\\]]", "]", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
        // braces
        {"{a,b}.jar", "b.jar", true},
        {"{a,b}.jar", "c.jar", false},
        {"x{,y}z", "xz", true},
        {"x{,y}z", "xyz", true},
        {"{a,{b,c}d}", "cd", true},
        {"{a,{b,c}d}", "c", false},
        {"{lib/*.jar,mods/**/*.jar}", "mods/x/y.jar", true},
        {"{lib/*.jar,mods/**/*.jar}", "lib/x/y.jar", false},
        {"a/{b/c,d}/e", "a/b/c/e", true},
        {"a/{b/c,d}/e", "a/d/e", true},
        {"a/{b/c,d}/e", "a/b/e", false},
        {"{[ab],c*}", "cat", true},
        {"{[,],x}", ",", true},
        {"a}b", "a}b", true},
        {"a,b", "a,b", true},
        // escapes
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\?b", "a?b", true},
        {"a\\?b", "axb", false},
        {"\\{a,b\\}", "{a,b}", true},
        {"\\[a]", "[a]", true},
        // invalid patterns never match
        {"[ab", "[ab", false},
        {"[ab", "a", false},
        {"{a,b", "a", false},
        {"{a,b", "{a,b", false},
        {"a\\", "a\\", false},
        {"a\\", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Match(c.pattern, c.path), c.want) << c.pattern << " vs " << c.path;
}

// Ten stars with an "a" after each can be laid over sixty letters in tens of billions of ways, and
// a matcher that tried them all before giving up on the "b" would not finish. There is no time
// limit here; such a matcher would show as a test that hangs.
TEST(Match, PathologicalPatternsFinish) {
    const std::string path(60, 'a');
    EXPECT_FALSE(Match("*a*a*a*a*a*a*a*a*a*a*b", path));
    EXPECT_FALSE(Match("**/**/**/**/**/**/b", "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/c"));
    EXPECT_TRUE(Match("*a*a*a*a*a*a*a*a*a*a", path));
}

TEST(ValidatePattern, RejectsUnclosedAndTrailingEscape) {
    struct Case {
        const char* pattern;
        bool valid;
    };
    // A bracket or brace that is escaped or inside a class closes nothing: in "{[}]" the class
    // takes the brace and the group stays open, and in "[\\]" the backslash takes the bracket. A
    // closing brace without an opening one is plain text.
    const Case cases[] = {
        {"", true},          {"a/**/*.jar", true}, {"[a-z]", true},     {"{a,{b,c}}", true},
        {"\\[", true},       {"a}", true},         {"[{]", true},       {"[", false},
        {"a[b-", false},     {"[\\]", false},      {"{a", false},       {"{a,{b}", false},
        {"\\", false},       {"a\\", false},       {"{[}]", false},     {"\\\\", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidatePattern(c.pattern), c.valid) << c.pattern;
}

TEST(SplitPattern, CutsBeforeFirstSpecial) {
    struct Case {
        const char* pattern;
        const char* base;
        const char* rest;
    };
    const Case cases[] = {
        {"client/mods/*.jar", "client/mods", "*.jar"},
        {"client/**/*.jar", "client", "**/*.jar"},
        {"a/b?/c", "a", "b?/c"},
        {"a/[bc]/d", "a", "[bc]/d"},
        {"a/{b,c}/d", "a", "{b,c}/d"},
        {"*.jar", ".", "*.jar"},
        {"meta*/**", ".", "meta*/**"},
        {"file.txt", ".", "file.txt"},
        {"a/b/file.txt", "a/b", "file.txt"},
        {"a\\*b/c/*.x", "a\\*b/c", "*.x"},
        {"a/b\\{/c*", "a/b\\{", "c*"},
        {"/opt/*.jar", "/opt", "*.jar"},
        {"/*.jar", "/", "*.jar"},
    };
    for (const auto& c : cases) {
        auto [base, rest] = SplitPattern(c.pattern);
        EXPECT_EQ(base, c.base) << c.pattern;
        EXPECT_EQ(rest, c.rest) << c.pattern;
    }
}

TEST(ListFiles, ListsMatchingRegularFilesOnly) {
    testing::TempDir dir;
    for (const char* f : {"a.jar", "b.txt", "mods/x.jar", "mods/deep/y.jar", "mods/deep/z.txt"})
        testing::WriteFile(dir / f, "x");
    // Folders whose names fit the patterns; they must not turn up in the lists below.
    std::filesystem::create_directories(dir / "dir.jar");
    std::filesystem::create_directories(dir / "mods" / "empty.jar");
    const std::string base = PathToUtf8(dir.path());

    auto all = ListFiles(base, "**/*.jar");
    ASSERT_TRUE(all) << all.error().message();
    // Paths are relative to the base, use "/" and come sorted by the whole path, so
    // "mods/deep/y.jar" stands before "mods/x.jar".
    EXPECT_EQ(*all, (std::vector<std::string>{"a.jar", "mods/deep/y.jar", "mods/x.jar"}));

    auto top = ListFiles(base, "*.jar");
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, (std::vector<std::string>{"a.jar"}));

    auto below = ListFiles(base, "mods/**");
    ASSERT_TRUE(below);
    EXPECT_EQ(*below,
              (std::vector<std::string>{"mods/deep/y.jar", "mods/deep/z.txt", "mods/x.jar"}));

    // Both alternatives feed one sorted list, and the "*" stands for the single element "deep".
    auto braces = ListFiles(base, "{b.txt,mods/*/z.txt}");
    ASSERT_TRUE(braces);
    EXPECT_EQ(*braces, (std::vector<std::string>{"b.txt", "mods/deep/z.txt"}));
}

TEST(ListFiles, MissingBaseIsEmptyAndBadPatternFails) {
    testing::TempDir dir;
    // A folder that does not exist counts as one without files, so callers get an empty list and
    // not an error.
    auto missing = ListFiles(PathToUtf8(dir / "nope"), "**");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    // The folder exists here, so the error can come only from the pattern.
    auto bad = ListFiles(PathToUtf8(dir.path()), "[a");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().Is(ErrorKind::Invalid));
}

TEST(ListFiles, SplitThenListFindsFilesUnderBase) {
    testing::TempDir dir;
    testing::WriteFile(dir / "client" / "mods" / "a.jar", "x");
    testing::WriteFile(dir / "client" / "b.jar", "x");
    auto [base, rest] = SplitPattern("client/mods/*.jar");
    // The result is relative to the joined folder, hence "a.jar" and not "client/mods/a.jar"; a
    // caller has to put the base back in front.
    auto files = ListFiles(PathToUtf8(dir.path()) + "/" + base, rest);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<std::string>{"a.jar"}));
}

}  // namespace
}  // namespace tarnholt::glob
