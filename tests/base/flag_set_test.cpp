/*
 * Checks the command-line parser: the accepted flag forms, where parsing stops, the error texts
 * and the generated help. Flags are registered first, then Parse fills their values, and Args
 * returns what was not consumed.
 */
#include "base/flag_set.h"

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

struct Parsed {
    std::string dir;
    bool no_update;
    std::string error;
    std::vector<std::string> rest;
};

// The pointers are read only after Parse, which sets the values behind them. They are read on
// failure too, so a test can see what took effect before the error. An empty error means success.
Parsed Parse(std::vector<std::string> args) {
    FlagSet flags("launcher");
    std::string* dir = flags.String("dir", "", "override .tarnholt dir");
    bool* no_update = flags.Bool("no-update", false, "disable update check");
    auto status = flags.Parse(args);
    return {*dir, *no_update, status ? "" : status.error().Message(), flags.Args()};
}

TEST(FlagSet, GoSyntax) {
    struct Case {
        std::vector<std::string> args;
        std::string dir;
        bool no_update;
        std::string error;
        std::vector<std::string> rest;
    };
    // Parsing ends at the first argument that is not a flag. A lone "-" counts as such and stays
    // in the rest, while "--" is consumed. After an unknown flag, the rest starts behind it, so
    // "-foo -dir x" leaves "-dir x". An argument with bad syntax is left in place, as "---dir"
    // shows.
    const Case cases[] = {
        {{}, "", false, "", {}},
        {{"-dir", "x"}, "x", false, "", {}},
        {{"--dir=x", "-no-update"}, "x", true, "", {}},
        {{"-dir=", "--no-update"}, "", true, "", {}},
        {{"-no-update=false"}, "", false, "", {}},
        {{"-no-update=T"}, "", true, "", {}},
        // a boolean takes no separate value: "false" ends the flags
        {{"-no-update", "false", "-dir", "x"}, "", true, "", {"false", "-dir", "x"}},
        {{"game", "-no-update"}, "", false, "", {"game", "-no-update"}},
        {{"-", "-no-update"}, "", false, "", {"-", "-no-update"}},
        {{"--", "-no-update"}, "", false, "", {"-no-update"}},
        {{"-no-update", "-foo", "-dir", "x"},
         "",
         true,
         "flag provided but not defined: -foo",
         {"-dir", "x"}},
        {{"-no-update=yes"},
         "",
         false,
         "invalid boolean value \"yes\" for -no-update: parse error",
         {}},
        {{"-dir"}, "", false, "flag needs an argument: -dir", {}},
        {{"---dir"}, "", false, "bad flag syntax: ---dir", {"---dir"}},
        {{"-=x"}, "", false, "bad flag syntax: -=x", {"-=x"}},
        {{"-h"}, "", false, "flag: help requested", {}},
        {{"--help", "-dir", "x"}, "", false, "flag: help requested", {"-dir", "x"}},
    };
    for (const auto& c : cases) {
        auto got = Parse(c.args);
        std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(got.dir, c.dir) << where;
        EXPECT_EQ(got.no_update, c.no_update) << where;
        EXPECT_EQ(got.error, c.error) << where;
        EXPECT_EQ(got.rest, c.rest) << where;
    }
}

TEST(FlagSet, DefaultsListFlagsByNameWithTypeAndUsage) {
    // The flags are registered out of order to show that the listing sorts them by name. A
    // one-letter boolean has its usage on the same line, longer names on the next.
    FlagSet flags("launcher");
    flags.Bool("no-update", false, "disable update check");
    flags.String("dir", "", "override .tarnholt dir");
    flags.Bool("v", false, "verbose");
    EXPECT_EQ(flags.Defaults(),
              "  -dir string\n    \toverride .tarnholt dir\n"
              "  -no-update\n    \tdisable update check\n"
              "  -v\tverbose\n");
    auto status = flags.Parse({"-help"});
    ASSERT_FALSE(status);
    // Parse reports a help request as an error as well, so this is how a caller tells it from a
    // real mistake.
    EXPECT_TRUE(FlagSet::IsHelpRequest(status.error()));
}

}  // namespace
}  // namespace tarnholt
