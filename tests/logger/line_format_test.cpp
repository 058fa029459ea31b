/*
 * Checks how one log line is put together: the time shifted by a given offset in seconds, an
 * optional source location, then the message, ending in a line break. The offset is passed in, so
 * the results do not depend on the machine's time zone.
 */
#include "logger/line_format.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tarnholt::logger {
namespace {

using std::chrono::milliseconds;

TEST(LineFormat, LocalTimeLocationAndLineBreak) {
    std::source_location here = std::source_location::current();
    // The line number comes from the captured location itself, so edits above do not break the
    // test.
    std::string location = fmt::format("line_format_test.cpp:{}: ", here.line());
    struct Case {
        const char* name;
        TimePoint time;
        std::int32_t offset;
        bool with_location;
        std::string message;
        std::string want;
    };
    // The east case starts at 23:07:08 UTC, and adding 5 h 30 min gives 04:37:08 on the 6th. The
    // west case starts at 01:07:08 on March 1, and taking off 3 h gives 22:07:08 on February 29.
    const Case cases[] = {
        {"utc", testing::FixedTime(), 0, false, "hello", "2024/03/05 06:07:08 hello\n"},
        {"east offset crosses midnight into the next day",
         testing::FixedTime(std::chrono::hours{17}), 5 * 3600 + 1800, false, "x",
         "2024/03/06 04:37:08 x\n"},
        {"west offset goes back into a leap day",
         testing::FixedTime(-std::chrono::hours{4 * 24 + 5}), -3 * 3600, false, "x",
         "2024/02/29 22:07:08 x\n"},
        {"with location", testing::FixedTime(), 0, true, "hi",
         "2024/03/05 06:07:08 " + location + "hi\n"},
        {"existing line break kept single", testing::FixedTime(), 0, false, "done\n",
         "2024/03/05 06:07:08 done\n"},
        {"empty message still ends the line", testing::FixedTime(), 0, false, "",
         "2024/03/05 06:07:08 \n"},
        {"inner line breaks untouched", testing::FixedTime(), 0, false, "a\nb",
         "2024/03/05 06:07:08 a\nb\n"},
    };
    for (const Case& c : cases) {
        // Left empty, this makes the line go straight from the time to the message.
        std::optional<std::source_location> where;
        if (c.with_location) where = here;
        EXPECT_EQ(FormatLine(c.time, c.offset, where, c.message), c.want) << c.name;
    }
}

// Both separators count on every platform, even mixed in one path.
TEST(LineFormat, SourceBaseName) {
    EXPECT_EQ(SourceBaseName("/work/src/app/home.cpp"), "home.cpp");
    EXPECT_EQ(SourceBaseName("C:\\work\\src\\app\\home.cpp"), "home.cpp");
    EXPECT_EQ(SourceBaseName("C:\\work/src\\mixed/home.cpp"), "home.cpp");
    EXPECT_EQ(SourceBaseName("home.cpp"), "home.cpp");
}

}  // namespace
}  // namespace tarnholt::logger
