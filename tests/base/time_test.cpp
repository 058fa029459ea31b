/*
 * Checks the Time value, which holds Unix seconds, nanoseconds within the second and an offset
 * from UTC in seconds. Formatting and parsing of RFC 3339 text are compared with Go's behaviour,
 * including the exact error messages. Further tests cover comparison by instant, conversion to and
 * from a single nanosecond count, and conversion to and from calendar fields. The offset affects
 * how a time is shown, but not which instant it is or how it compares.
 */
#include "base/time.h"

#include <limits>

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

constexpr int32_t kHour = 3600;

// Each line is what Go's t.Format(time.RFC3339Nano) prints for the same instant and zone.
TEST(Rfc3339, FormatsLikeGo) {
    // The seconds count from the Unix epoch in UTC, and the offset is added only for display. For
    // example, 1136239445 with an offset of -25200 shows the clock of 1136214245, which is
    // 15:04:05. Trailing zeros of the fraction are dropped, so 120000000 nanoseconds print as .12
    // and zero prints no fraction at all.
    const struct {
        Time t;
        const char* text;
    } cases[] = {
        {Time::Zero(), "0001-01-01T00:00:00Z"},
        {Time{}, "0001-01-01T00:00:00Z"},
        {Time::FromUnix(0), "1970-01-01T00:00:00Z"},
        {Time::FromUnix(0, 0, kHour), "1970-01-01T01:00:00+01:00"},
        {Time::FromUnix(0, 0, -kHour), "1969-12-31T23:00:00-01:00"},
        {Time::FromUnix(1136239445, 123456789, -7 * kHour), "2006-01-02T15:04:05.123456789-07:00"},
        {Time::FromUnix(1136214245, 120000000), "2006-01-02T15:04:05.12Z"},
        {Time::FromUnix(1136214245, 1), "2006-01-02T15:04:05.000000001Z"},
        {Time::FromUnix(1136194445, 500000000, 5 * kHour + 1800), "2006-01-02T15:04:05.5+05:30"},
        {Time::FromUnix(1136214245 + 12600, 0, -(3 * kHour + 1800)), "2006-01-02T15:04:05-03:30"},
        {Time::FromUnix(1709208000), "2024-02-29T12:00:00Z"},
        {Time::FromUnix(253402300799, 999999999), "9999-12-31T23:59:59.999999999Z"},
        {Time::FromUnix(-62167219200), "0000-01-01T00:00:00Z"},
        {Time::FromUnixNanos(-1), "1969-12-31T23:59:59.999999999Z"},
        // Seconds of an offset are not shown; a nonzero offset is never "Z".
        {Time::FromUnix(30, 0, 30), "1970-01-01T00:01:00+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatRfc3339Nano(c.t), c.text);
}

TEST(Rfc3339, ParsesLikeGoAndKeepsTheOffset) {
    // Parsing subtracts the offset from the written clock time: 15:04:05+05:30 is 1136214245 -
    // 19800 = 1136194445. A comma may start the fraction and the hour may have one digit, though a
    // one-digit month is refused.
    const struct {
        const char* text;
        int64_t unix_seconds;
        int32_t nanos;
        int32_t offset;
        const char* formatted;  // FormatRfc3339Nano of the result
    } cases[] = {
        {"2006-01-02T15:04:05Z", 1136214245, 0, 0, "2006-01-02T15:04:05Z"},
        {"2006-01-02T15:04:05-07:00", 1136239445, 0, -7 * kHour, "2006-01-02T15:04:05-07:00"},
        {"2006-01-02T15:04:05.5+05:30", 1136194445, 500000000, 5 * kHour + 1800,
         "2006-01-02T15:04:05.5+05:30"},
        {"2006-01-02T15:04:05.120Z", 1136214245, 120000000, 0, "2006-01-02T15:04:05.12Z"},
        {"2006-01-02T15:04:05.000000000Z", 1136214245, 0, 0, "2006-01-02T15:04:05Z"},
        // Past nine digits the fraction is cut, not rounded.
        {"2006-01-02T15:04:05.1234567899Z", 1136214245, 123456789, 0,
         "2006-01-02T15:04:05.123456789Z"},
        {"2006-01-02T15:04:05,25Z", 1136214245, 250000000, 0, "2006-01-02T15:04:05.25Z"},
        {"2006-01-02T15:04:05+00:00", 1136214245, 0, 0, "2006-01-02T15:04:05Z"},
        {"2006-01-02T5:04:05Z", 1136178245, 0, 0, "2006-01-02T05:04:05Z"},
        {"0001-01-01T00:00:00Z", Time::kZeroUnixSeconds, 0, 0, "0001-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "0000-01-01T00:00:00Z"},
        {"2000-02-29T00:00:00Z", 951782400, 0, 0, "2000-02-29T00:00:00Z"},
        {"1969-12-31T23:59:59.999999999Z", -1, 999999999, 0, "1969-12-31T23:59:59.999999999Z"},
        {"9999-12-31T23:59:59.999999999-23:59", 253402300799 + 23 * 3600 + 59 * 60, 999999999,
         -(23 * kHour + 59 * 60), "9999-12-31T23:59:59.999999999-23:59"},
    };
    for (const auto& c : cases) {
        auto t = ParseRfc3339(c.text);
        ASSERT_TRUE(t) << c.text << ": " << t.error().Message();
        EXPECT_EQ(t->unix_seconds, c.unix_seconds) << c.text;
        EXPECT_EQ(t->nanos, c.nanos) << c.text;
        EXPECT_EQ(t->offset, c.offset) << c.text;
        // The result can differ from the input text, since output uses one form: a comma becomes a
        // dot, +00:00 becomes Z and the hour gets two digits.
        EXPECT_EQ(FormatRfc3339Nano(*t), c.formatted) << c.text;
    }
    // Two o'clock at +02:00 is midnight UTC, so this is the zero instant even though its offset is
    // not zero.
    auto zero = ParseRfc3339("0001-01-01T02:00:00+02:00");
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->IsZero());
}

TEST(Rfc3339, RejectsWhatGoRejects) {
    // Errors come in two shapes. Text that does not fit the layout is reported with the unread
    // rest and the layout element expected there, while a field that reads well but has an
    // impossible value is named as out of range. The day limit depends on month and year, so 29
    // February fails in 1900, which was not a leap year.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")"},
        {"x", R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")"},
        {"06-01-02T15:04:05Z",
         R"(parsing time "06-01-02T15:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse "06-01-02T15:04:05Z" as "2006")"},
        {"2006-01-02",
         R"(parsing time "2006-01-02" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
        {"2006-01-02 15:04:05Z",
         R"(parsing time "2006-01-02 15:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 15:04:05Z" as "T")"},
        {"2006-1-02T15:04:05Z",
         R"(parsing time "2006-1-02T15:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse "1-02T15:04:05Z" as "01")"},
        {"2006-01-02T15:04:05",
         R"(parsing time "2006-01-02T15:04:05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
        {"2006-01-02T15:04:05+0700",
         R"(parsing time "2006-01-02T15:04:05+0700" as "2006-01-02T15:04:05Z07:00": cannot parse "+0700" as "Z07:00")"},
        {"2006-01-02T15:04:05.Z",
         R"(parsing time "2006-01-02T15:04:05.Z" as "2006-01-02T15:04:05Z07:00": cannot parse ".Z" as "Z07:00")"},
        {"2006-01-02T15:04:05z",
         R"(parsing time "2006-01-02T15:04:05z" as "2006-01-02T15:04:05Z07:00": cannot parse "z" as "Z07:00")"},
        {"2006-13-02T15:04:05Z", R"(parsing time "2006-13-02T15:04:05Z": month out of range)"},
        {"2006-00-02T15:04:05Z", R"(parsing time "2006-00-02T15:04:05Z": month out of range)"},
        {"2006-02-29T15:04:05Z", R"(parsing time "2006-02-29T15:04:05Z": day out of range)"},
        {"1900-02-29T15:04:05Z", R"(parsing time "1900-02-29T15:04:05Z": day out of range)"},
        {"2006-04-31T15:04:05Z", R"(parsing time "2006-04-31T15:04:05Z": day out of range)"},
        {"2006-01-00T15:04:05Z", R"(parsing time "2006-01-00T15:04:05Z": day out of range)"},
        {"2006-01-02T24:00:00Z", R"(parsing time "2006-01-02T24:00:00Z": hour out of range)"},
        {"2006-01-02T15:60:00Z", R"(parsing time "2006-01-02T15:60:00Z": minute out of range)"},
        {"2006-01-02T15:04:60Z", R"(parsing time "2006-01-02T15:04:60Z": second out of range)"},
        {"2006-01-02T15:04:05+25:00",
         R"(parsing time "2006-01-02T15:04:05+25:00": time zone offset hour out of range)"},
        {"2006-01-02T15:04:05Zjunk",
         R"(parsing time "2006-01-02T15:04:05Zjunk": extra text: "junk")"},
        {"2006-01-02T15:04:05Z\n",
         R"(parsing time "2006-01-02T15:04:05Z\x0a": extra text: "\x0a")"},
    };
    for (const auto& c : cases) {
        auto t = ParseRfc3339(c.text);
        // The fatal form stops the test here, because error() is read next and a successful parse
        // has none.
        ASSERT_FALSE(t) << c.text;
        EXPECT_EQ(t.error().Message(), c.error);
        EXPECT_EQ(t.error().Kind(), ErrorKind::kInvalid);
    }
}

TEST(Time, InstantsCompareWhateverTheirOffset) {
    const Time utc = Time::FromUnix(1136214245, 5);
    const Time shown = utc.InOffset(-7 * kHour);
    // Equality ignores the offset, so equal times may still format differently, as the next check
    // shows.
    EXPECT_EQ(utc, shown);
    EXPECT_NE(FormatRfc3339Nano(utc), FormatRfc3339Nano(shown));
    EXPECT_LT(utc, Time::FromUnix(1136214245, 6, 9 * kHour));
    // Seconds are compared before nanoseconds, so the larger nanosecond part does not make the
    // earlier second later.
    EXPECT_GT(utc, Time::FromUnix(1136214244, 999999999, -kHour));
    EXPECT_TRUE(Time::Zero().InOffset(kHour).IsZero());
    EXPECT_FALSE(Time::FromUnix(Time::kZeroUnixSeconds, 1).IsZero());
    EXPECT_LT(Time::Zero(), Time::FromUnix(0));
}

TEST(Time, UnixNanosRoundTripsAndSaturates) {
    for (int64_t ns :
         {int64_t{0}, int64_t{-1}, int64_t{1136214245123456789}, int64_t{-1136214245123456789},
          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        // Nanoseconds stay in 0 to 999999999 for negative input too, because the seconds round
        // down: -1 becomes second -1 with 999999999 nanoseconds.
        const Time t = Time::FromUnixNanos(ns);
        EXPECT_GE(t.nanos, 0);
        EXPECT_LT(t.nanos, 1000000000);
        // The lowest value is the hard one. Its seconds round down to -9223372037, and multiplying
        // that by a billion already passes the int64 minimum before the 145224192 nanoseconds
        // bring it back into range.
        EXPECT_EQ(t.UnixNanos(), ns);
    }
    EXPECT_EQ(Time::FromUnixNanos(-1).unix_seconds, -1);
    // Year 1 is too far back for a 64-bit nanosecond count, so the result stops at the minimum and
    // does not wrap around.
    EXPECT_EQ(Time::Zero().UnixNanos(), std::numeric_limits<int64_t>::min());
    // About 1.1e12 seconds would need 1.1e21 nanoseconds, above the int64 maximum of about 9.2e18.
    EXPECT_EQ(Time::FromUnix(int64_t{1} << 40).UnixNanos(), std::numeric_limits<int64_t>::max());
}

TEST(Time, CivilFieldsInTheTimesOwnOffset) {
    const Time t = Time::FromUnix(1136239445, 42, -7 * kHour);  // 2006-01-02T15:04:05-07:00
    const CivilTime c = ToCivil(t);
    EXPECT_EQ((std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}),
              (std::vector<int>{2006, 1, 2, 15, 4, 5}));
    EXPECT_EQ(c.nanos, 42);
    EXPECT_EQ(FromCivil(c, t.offset), t);
    // Checked separately because the equality above would hold with a different offset.
    EXPECT_EQ(FromCivil(c, t.offset).offset, t.offset);

    // Out-of-range fields carry over as in Go's time.Date.
    const struct {
        // The fields run from year down to nanoseconds. Month 0 is December of the year before,
        // day 0 is the last day of the month before, and 1500000000 nanoseconds carry one second
        // and leave .5.
        CivilTime civil;
        const char* text;
    } carries[] = {
        {{2006, 13, 1, 0, 0, 0, 0}, "2007-01-01T00:00:00Z"},
        {{2006, 0, 1, 0, 0, 0, 0}, "2005-12-01T00:00:00Z"},
        {{2004, 3, 0, 0, 0, 0, 0}, "2004-02-29T00:00:00Z"},
        {{2006, 1, 31, 24, 0, 0, 0}, "2006-02-01T00:00:00Z"},
        {{2006, 1, 1, 0, 0, -1, 0}, "2005-12-31T23:59:59Z"},
        {{2006, 1, 1, 0, 0, 0, -1}, "2005-12-31T23:59:59.999999999Z"},
        {{2006, 1, 1, 0, 0, 0, 1500000000}, "2006-01-01T00:00:01.5Z"},
    };
    for (const auto& c : carries) EXPECT_EQ(FormatRfc3339Nano(FromCivil(c.civil, 0)), c.text);
}

TEST(Time, NowUtcIsTheCurrentInstantInUtc) {
    const Time now = Time::NowUtc();
    EXPECT_EQ(now.offset, 0);
    // A moment in September 2020 serves as a lower bound, so the test needs a machine clock set
    // later than that.
    EXPECT_GT(now, Time::FromUnix(1600000000));
    EXPECT_GE(now.nanos, 0);
    EXPECT_LT(now.nanos, 1000000000);
}

}  // namespace
}  // namespace tarnholt
