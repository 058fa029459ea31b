// Expectations follow doublestar v4's ValidatePattern and SplitPattern.
#include <gtest/gtest.h>

#include <string>

#include "glob/pattern.h"

namespace tarnholt::glob {
namespace {

TEST(ValidatePattern, RejectsUnclosedEmptyAndStrayParts) {
    struct Case {
        const char* pattern;
        bool valid;
    };
    // A "]" straight after "[", "[!" or "[^" closes an empty class, so "[]a]" is invalid instead
    // of a class holding "]". A class hides braces: in "{[}]" the "}" is a member and the group
    // stays open, while "{[}],a}" is complete. A lone "]" is an ordinary character, but a lone "}"
    // is an error.
    const Case cases[] = {
        {"", true},          {"a/**/*.jar", true}, {"[a-z]", true}, {"[z-a]", true},
        {"[-]", true},       {"[\\]]", true},      {"[{]", true},   {"{[}],a}", true},
        {"{a,{b,c}}", true}, {"{}", true},         {"\\[", true},   {"\\\\", true},
        {"a,b", true},       {"]", true},          {"*\\}", true},  {"[", false},
        {"[]", false},       {"[]a]", false},      {"[!]", false},  {"[^]a]", false},
        {"a[b-", false},     {"[\\]", false},      {"{a", false},   {"{a,{b}", false},
        {"{[}]", false},     {"}", false},         {"a}", false},   {"{a}}", false},
        {"\\", false},       {"a\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidatePattern(c.pattern), c.valid) << c.pattern;
}

TEST(SplitPattern, CutsAtLastSlashBeforeFirstSpecial) {
    struct Case {
        const char* pattern;
        const char* base;
        const char* rest;
    };
    // In "a/b?/c" the first special is "?" and the last slash before it follows "a", giving "a"
    // and "b?/c". With no special at all the cut falls at the last slash, and with no slash to cut
    // at the base is ".". The slash at the cut belongs to neither part, except where it is the
    // leading one.
    const Case cases[] = {
        {"client/mods/*.jar", "client/mods", "*.jar"},
        {"client/**/*.jar", "client", "**/*.jar"},
        {"a/b?/c", "a", "b?/c"},
        {"a/[bc]/d", "a", "[bc]/d"},
        {"a/{b,c}/d", "a", "{b,c}/d"},
        {"../../path/to/meta*/**", "../../path/to", "meta*/**"},
        {"*.jar", ".", "*.jar"},
        {"meta*/**", ".", "meta*/**"},
        {"file.txt", ".", "file.txt"},
        {"a/b/file.txt", "a/b", "file.txt"},
        {"a/", "a", ""},
        // escapes hide specials and slashes, and stay in the base
        {"a\\*b/c*", "a\\*b", "c*"},
        {"a/b\\{/c*", "a/b\\{", "c*"},
        {"a\\/b*", ".", "a\\/b*"},
        // a leading "/" stays as the base
        {"/opt/*.jar", "/opt", "*.jar"},
        {"/*.jar", "/", "*.jar"},
        {"/", "/", ""},
        {"//x*", "/", "x*"},
    };
    for (const auto& c : cases) {
        auto [base, rest] = SplitPattern(c.pattern);
        EXPECT_EQ(base, c.base) << c.pattern;
        EXPECT_EQ(rest, c.rest) << c.pattern;
    }
}

}  // namespace
}  // namespace tarnholt::glob
