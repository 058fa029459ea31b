// Expectations follow doublestar v4's documented and implemented behaviour
// (match.go, validate.go and its own test table), except that a class never
// matches "/", as its documentation says.
#include <gtest/gtest.h>

#include <string>

#include "glob/pattern.h"

namespace tarnholt::glob {
namespace {

struct Case {
    std::string pattern;
    std::string path;
    bool want;
};

void ExpectAll(std::initializer_list<Case> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(Match(c.pattern, c.path), c.want)
            << '"' << c.pattern << "\" vs \"" << c.path << '"';
}

TEST(Match, WholePathAndSingleElementWildcards) {
    ExpectAll({
        {"a/b.txt", "a/b.txt", true},
        {"a/b.txt", "a/b.txt/c", false},
        {"a/b.txt", "A/b.txt", false},
        {"a/b", "a\\b", false},
        {"a/b/c", "a/b//c", false},
        {"client/*.jar", "client/a.jar", true},
        {"client/*.jar", "client/mods/b.jar", false},
        {"*.jar", ".jar", true},
        {"*", "/", false},
        {"/*", "/", true},
        {"/*", "//", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"a*b?c*x", "abxbbxdbxebxczzx", true},
        {"a*b?c*x", "abxbbxdbxebxczzy", false},
        {"a?c", "abc", true},
        {"a?c", "a/c", false},
        {"a?c", "ac", false},
        {"a*/c/", "a/b", false},
    });
}

TEST(Match, DoubleStarSpansWholeElementsOnly) {
    ExpectAll({
        {"client/**/*.jar", "client/a.jar", true},
        {"client/**/*.jar", "client/mods/x/b.jar", true},
        {"client/**/*.jar", "other/a.jar", false},
        {"dir/**/x.jar", "dir/a/b/x.jar", true},
        {"dir/**/x.jar", "dirx.jar", false},
        {"**/x", "x", true},
        {"**/x", "a/bx", false},
        {"a/**/b/**/c", "a/b/c", true},
        {"a/**/b/**/c", "a/x/b/y/z/c", true},
        {"a/**/b/**/c", "a/x/y/z/c", false},
        {"**", "a/b/c", true},
        {"**", "x", true},
        // inside an element "**" is one "*"
        {"a/**b", "a/xb", true},
        {"a/**b", "a/x/b", false},
        {"abc**", "abc/b", false},
        {"a**/b", "ax/b", true},
        {"a**/b", "ax/y/b", false},
        // stars pair up from the left: "***" is "**" then "*", and that "**"
        // is not followed by "/"
        {"***/x", "a/x", true},
        {"***/x", "a/b/x", false},
        {"****/x", "a/b/x", false},
        // an escaped "/" still starts an element
        {"a\\/**/z", "a/x/y/z", true},
    });
}

// When the path runs out, v4 accepts only an empty remainder, "*", "**",
// "/**", "**/", "/**/", or a leading group offering one of them.
TEST(Match, PathRunningOutLeavesOnlyEmptyRemainders) {
    ExpectAll({
        {"*", "", true},          {"**", "", true},        {"a/**", "a", true},
        {"a/**", "a/", true},     {"a/**", "a/b/c", true}, {"a/**/", "a", true},
        {"a/**/", "a/", true},    {"*/", "a/", true},      {"a/*", "a/", true},
        {"a/", "a", false},       {"a/*/", "a/", false},   {"a/**/**", "a", false},
        {"a/**/**", "a/b", true}, {"**/*", "", false},     {"a/**/*", "a/", false},
        {"a***", "a", false},     {"a***", "ab", true},    {"a{,bc}", "a", true},
        {"a{,b}*", "a", true},    {"a*{b,}", "a", false},  {"a*{b,}", "ax", true},
    });
}

TEST(Match, Classes) {
    ExpectAll({
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[abz]", "z", true},
        {"[^a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[!a-c]x", "bx", false},
        {"[0-9][0-9]", "42", true},
        {"[a-z0-9]", "1", true},
        // a "-" first, last or after a range is literal
        {"[-x]", "-", true},
        {"[x-]", "-", true},
        {"[x-]", "z", false},
        {"[a-b-d]", "-", true},
        {"[a-b-d]", "c", false},
        // the first character is tried before the range is seen: a backwards
        // range keeps only that one
        {"[z-a]", "z", true},
        {"[z-a]", "a", false},
        {"[z-a]", "m", false},
        {"[^z-a]", "m", true},
        {"[^z-a]", "z", false},
        // escapes
        {"[\\]]", "]", true},
        {"[\\-]", "-", true},
        {"[x\\-]", "-", true},
        {"[x\\-]", "z", false},
        {"[a\\-z]", "-", true},
        {"[a\\-z]", "m", false},
        {"[a-\\z]", "m", true},
        {"e/[\\*\\?]", "e/?", true},
        // never the separator, negated or not
        {"a[^x]b", "a/b", false},
        {"a[!x]b", "a/b", false},
        {"a[/]b", "a/b", false},
    });
}

TEST(Match, BraceGroups) {
    ExpectAll({
        {"{a,b}.jar", "b.jar", true},
        {"{a,b}.jar", "c.jar", false},
        {"x{,y}z", "xz", true},
        {"x{,y}z", "xyz", true},
        {"ab{c,d,*}", "abcde", true},
        {"{a,{b,c}d}", "cd", true},
        {"{a,{b,c}d}", "c", false},
        {"{a,{b,c}}", "c", true},
        {"{a,{b,c}}", "{b,c}", false},
        {"{a/{b,c},abc}", "a/c", true},
        {"{a/{b,c},abc}", "a/b/c", false},
        {"a/{b/c,d}/e", "a/b/c/e", true},
        {"a/{b/c,d}/e", "a/b/e", false},
        {"{lib/*.jar,mods/**/*.jar}", "mods/x/y.jar", true},
        {"{lib/*.jar,mods/**/*.jar}", "lib/x/y.jar", false},
        // a class is opaque to the group: its "," and "}" are members
        {"{[,],x}", ",", true},
        {"{[a,b]bcd,a/abc}", ",bcd", true},
        {"{[a,b]bcd,a/abc}", "a/abc", true},
        {"{[a,b]bcd,a/abc}", "abcde", false},
        {"{[}],a}", "}", true},
        {"{[}],a}", "a", true},
        {"{[}],a}", "b", false},
        // "," outside a group is an ordinary character
        {"a,b", "a,b", true},
        {"x,{a,b}", "x,b", true},
        // "**" in an alternative counts as a whole element only where the
        // group stands at an element's start
        {"{a,**}/b", "x/y/b", true},
        {"a/{**,x}", "a/b/c", true},
        {"x/{**/a,b}", "x/y/z/a", true},
        {"x{**/a,b}", "xy/z/a", false},
        {"x{b,**/a}", "xy/z/a", false},
        {"a/**{x,y}", "a/fx", true},
        {"a/**{x,y}", "a/b/x", false},
    });
}

TEST(Match, Escapes) {
    ExpectAll({
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\?b", "a?b", true},
        {"a\\?b", "axb", false},
        {"\\a", "a", true},
        {"a\\/b", "a/b", true},
        {"\\{a,b\\}", "{a,b}", true},
        {"\\[a]", "[a]", true},
        {"*\\}", "}", true},
        {"a/\\**", "a/b/c", false},
        {"{a\\,b,c}", "a,b", true},
        {"{a\\,b,c}", "b", false},
        {"{a\\}b,c}", "a}b", true},
        // a failed escaped character is taken back to its backslash, so the
        // rest of the alternative still reads as well-formed
        {"{\\{,x}", "x", true},
    });
}

// "?" and a class take one character; like Go, any ill-formed byte reads as
// U+FFFD, so two different ones compare equal.
TEST(Match, CharactersNotBytes) {
    const std::string smiley = "\xE2\x98\xBA";
    ExpectAll({
        {"a?b", "a" + smiley + "b", true},
        {"a[^a]b", "a" + smiley + "b", true},
        {"a???b", "a" + smiley + "b", false},
        {"??", "\xC3\xA9", false},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
        {"?", "\xFF", true},
        {"\xFF", "\xFE", true},
        {"\xEF\xBF\xBD", "\xFF", true},
        {"?", "\xF0\x9F\x98\x80", true},
        {"?", "\xC0\xAF", false},       // an overlong "/" is two ill-formed bytes
        {"???", "\xED\xA0\x80", true},  // so is each byte of a surrogate
    });
}

TEST(Match, InvalidPatternsNeverMatch) {
    ExpectAll({
        {"[]", "]", false},
        {"[]a]", "]", false},
        {"[!]", "!", false},
        {"[ab", "a", false},
        {"a[", "a", false},
        {"{a,b", "a", false},
        {"{a,b", "{a,b", false},
        {"a\\", "a\\", false},
        {"ab{c,d}[", "abcd", false},
        // v4's Match reads lazily and would say yes to these two
        {"a}", "a}", false},
        {"a}b", "a}b", false},
    });
}

TEST(Match, PathologicalPatternsFinish) {
    const std::string path(60, 'a');
    EXPECT_FALSE(Match("*a*a*a*a*a*a*a*a*a*a*b", path));
    EXPECT_TRUE(Match("*a*a*a*a*a*a*a*a*a*a", path));
    EXPECT_FALSE(Match("**/**/**/**/**/**/b", "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/c"));
    std::string groups;
    for (int i = 0; i < 24; ++i) groups += "{a,*}";
    EXPECT_FALSE(Match(groups + "b", path));
    EXPECT_TRUE(Match(std::string(100, '{') + "a" + std::string(100, '}'), "a"));
    // Nesting this deep is given up on rather than risking the stack.
    EXPECT_FALSE(Match(std::string(1000, '{') + "a" + std::string(1000, '}'), "a"));
}

}  // namespace
}  // namespace tarnholt::glob
