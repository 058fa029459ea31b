/*
 * Checks the names given to rotated log copies, in both directions. A time is formatted in UTC and
 * placed between the stem and the extension of the log's path; the reverse step takes a file name
 * and the log's split name and yields a time only on an exact match. That strictness matters
 * because the parsed time tells old copies apart from unrelated files.
 */
#include "logger/backup_name.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tarnholt::logger {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(BackupName, UtcTimeWithTruncatedMillisBeforeTheExtension) {
    // 999 microseconds past the fixed time: truncated, not rounded.
    TimePoint time = testing::FixedTime() + microseconds{999};
    // The time is 9.999 ms past the second, so rounding would print 010.
    EXPECT_EQ(FormatBackupTime(time), "2024-03-05T06-07-08.009");
    EXPECT_EQ(BackupPath("/home/ann/.tarnholt/launcher.log", time),
              std::filesystem::path("/home/ann/.tarnholt/launcher-2024-03-05T06-07-08.009.log"));
    // Only the last extension is split off, so "app.v2" stays whole as the stem.
    EXPECT_EQ(BackupPath("logs/app.v2.txt", time),
              std::filesystem::path("logs/app.v2-2024-03-05T06-07-08.009.txt"));
    EXPECT_EQ(BackupPath("logs/noext", time),
              std::filesystem::path("logs/noext-2024-03-05T06-07-08.009"));
}

TEST(BackupName, OnlyExactOldCopyNamesCarryATime) {
    LogNameParts parts = SplitLogName("/x/launcher.log");
    ASSERT_EQ(parts.stem, "launcher");
    ASSERT_EQ(parts.extension, ".log");

    std::string formatted = "launcher-" + FormatBackupTime(testing::FixedTime()) + ".log";
    auto parsed = BackupTimeFromName(formatted, parts);
    ASSERT_TRUE(parsed);
    // Formatting and parsing must round-trip to the millisecond.
    EXPECT_EQ(*parsed, testing::FixedTime());

    // The highest valid hour, minute, second and millisecond on a leap day; the same day in 2023
    // is among the rejected names.
    auto leap = BackupTimeFromName("launcher-2024-02-29T23-59-59.999.log", parts);
    ASSERT_TRUE(leap);
    EXPECT_EQ(FormatBackupTime(*leap), "2024-02-29T23-59-59.999");

    // Near misses: wrong stem, separator or extension, wrong digit counts, and well-shaped names
    // whose date or time does not exist.
    const char* rejected[] = {
        "launcher.log",
        "launcher-.log",
        "launcher-notes.log",
        "launcher-2024-03-05T06-07-08.009.txt",
        "launcher-2024-03-05T06-07-08.009.log.gz",
        "launcher2024-03-05T06-07-08.009.log",
        "other-2024-03-05T06-07-08.009.log",
        "launcher-2024-03-05T06-07-08.log",       // no milliseconds
        "launcher-2024-03-05T06-07-08.0091.log",  // too many digits
        "launcher-2024-03-05T06:07:08.009.log",
        "launcher-2024-13-05T06-07-08.009.log",  // month 13
        "launcher-2023-02-29T06-07-08.009.log",  // not a leap year
        "launcher-2024-03-05T24-00-00.000.log",
        "launcher-2024-03-05T06-60-00.000.log",
        "launcher-2024-03-05T06-07-60.000.log",
        "launcher-2024-0a-05T06-07-08.009.log",
    };
    for (const char* name : rejected) EXPECT_FALSE(BackupTimeFromName(name, parts)) << name;
}

}  // namespace
}  // namespace tarnholt::logger
