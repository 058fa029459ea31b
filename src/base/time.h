// Instants with the UTC offset they are shown in, written and read as RFC 3339
// the way Go's time.Time does with time.RFC3339Nano / time.Parse(time.RFC3339).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt {

struct Time {
    // Go's zero Time, 0001-01-01T00:00:00Z, in Unix seconds.
    static constexpr int64_t kZeroUnixSeconds = -62135596800;

    int64_t unix_seconds = kZeroUnixSeconds;
    int32_t nanos = 0;   // 0 .. 999'999'999
    int32_t offset = 0;  // seconds east of UTC in which the time is shown

    // The current instant shown in UTC; platform::LocalNow shows it in the
    // local zone, which only the platform knows.
    static Time NowUtc();
    static Time Zero() { return Time{}; }
    // `nanos` may be out of range or negative; it is carried into the seconds.
    static Time FromUnix(int64_t seconds, int64_t nanos = 0, int32_t offset = 0);
    static Time FromUnixNanos(int64_t unix_nanos, int32_t offset = 0);

    // Saturates outside the years 1678..2262, where Go's UnixNano is undefined.
    int64_t UnixNanos() const;
    // The zero instant, whatever offset it is shown in.
    bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
    // The same instant shown in another offset.
    Time InOffset(int32_t new_offset) const { return Time{unix_seconds, nanos, new_offset}; }

    // Comparisons look at the instant only, not the offset.
    friend bool operator==(const Time& a, const Time& b) {
        return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos;
    }
    friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
        if (auto c = a.unix_seconds <=> b.unix_seconds; c != 0) return c;
        return a.nanos <=> b.nanos;
    }
};

// Calendar fields of a Time in the offset it is shown in (proleptic
// Gregorian; valid for years -32767..32767).
struct CivilTime {
    int year, month, day, hour, minute, second;
    int32_t nanos;
};

CivilTime ToCivil(const Time& time);
// Out-of-range fields carry over as in Go's time.Date (month 13 is January of
// the next year, day 0 the last day of the previous month, and so on).
Time FromCivil(CivilTime civil, int32_t offset);

// "2006-01-02T15:04:05.999999999Z07:00": trailing zeros of the fraction are
// dropped, and the fraction with them when it is zero; "Z" for offset 0.
std::string FormatRfc3339Nano(const Time& time);

// Reads what Go's time.Parse(time.RFC3339, text) reads, keeping the offset
// given; errors are ErrorKind::kInvalid with Go's wording.
Result<Time> ParseRfc3339(std::string_view text);

}  // namespace tarnholt
