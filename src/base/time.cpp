/*
 * Converts between instants, calendar fields and RFC 3339 text. An instant is held as Unix
 * seconds, a nanosecond part from 0 to 999999999 and a zone offset in seconds that affects only
 * how it is shown. ToCivil adds the offset to get local fields and FromCivil subtracts it again.
 * Parsing checks the text element by element and ends in FromCivil; formatting starts from
 * ToCivil. Floor division throughout keeps the time of day and the fraction non-negative before
 * 1970.
 */
#include "base/time.h"

#include <chrono>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace tarnholt {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// C++ division truncates toward zero, which would put second -1 on day 0; here -1 / 86400 gives
// -1, the day before the epoch.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The result takes the divisor's sign, so -1 modulo 12 is 11, which FromCivil reads as December.
int64_t FloorMod(int64_t a, int64_t b) {
    int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

bool IsLeap(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month indexes the table directly and must be 1 to 12; Parse checks it before calling.
int DaysIn(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeap(year)) return 29;
    return kDays[month - 1];
}

// Go's quote() for parse errors: printable ASCII as is, other bytes as \xNN.
std::string GoQuote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        // Works on bytes, not characters, so a two-byte UTF-8 letter comes out as two escapes.
        if (c < 0x20 || c >= 0x80) {
            out += fmt::format("\\x{:02x}", c);
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

// An index past the end simply gives false, so callers need no length check of their own.
bool IsDigit(std::string_view s, size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Go's getnum: two digits, or (unless fixed) one.
std::optional<int> TakeNumber(std::string_view& s, bool fixed) {
    if (!IsDigit(s, 0)) return std::nullopt;
    if (!IsDigit(s, 1)) {
        // On failure nothing is removed from the view, so the parser's error can quote the text
        // from the failing element on.
        if (fixed) return std::nullopt;
        int v = s[0] - '0';
        s.remove_prefix(1);
        return v;
    }
    int v = (s[0] - '0') * 10 + (s[1] - '0');
    s.remove_prefix(2);
    return v;
}

// The parser walks Go's RFC3339 layout element by element so that errors
// name the element that failed the way Go's do.
class Rfc3339Parser {
public:
    // Both members are views, so the text must outlive the parser. text_ stays whole for error
    // messages while rest_ shrinks as elements are read, which makes a parser good for one Parse.
    explicit Rfc3339Parser(std::string_view text) : text_(text), rest_(text) {}

    Result<Time> Parse() {
        CivilTime civil{};
        int32_t offset = 0;

        const std::string_view year_text = rest_.substr(0, 4);
        if (year_text.size() < 4 || !IsDigit(year_text, 0) || !IsDigit(year_text, 1) ||
            !IsDigit(year_text, 2) || !IsDigit(year_text, 3))
            return CannotParse("2006");
        civil.year = (year_text[0] - '0') * 1000 + (year_text[1] - '0') * 100 +
                     (year_text[2] - '0') * 10 + (year_text[3] - '0');
        rest_.remove_prefix(4);

        // From here each step consumes its element or returns at once, so the first problem from
        // left to right is the one reported.
        if (!Literal('-')) return CannotParse("-");
        if (!Number(civil.month, true)) return CannotParse("01");
        if (civil.month < 1 || civil.month > 12) return OutOfRange("month");
        if (!Literal('-')) return CannotParse("-");
        if (!Number(civil.day, true)) return CannotParse("02");  // checked against the month below
        if (!Literal('T')) return CannotParse("T");
        // The hour may have a single digit, as in "T7:05:00Z"; the other two-digit fields may not.
        if (!Number(civil.hour, false)) return CannotParse("15");
        if (civil.hour >= 24) return OutOfRange("hour");
        if (!Literal(':')) return CannotParse(":");
        if (!Number(civil.minute, true)) return CannotParse("04");
        if (civil.minute >= 60) return OutOfRange("minute");
        if (!Literal(':')) return CannotParse(":");
        if (!Number(civil.second, true)) return CannotParse("05");
        // A leap second written as 60 is rejected.
        if (civil.second >= 60) return OutOfRange("second");
        civil.nanos = Fraction();

        if (!Zone(offset)) return CannotParse("Z07:00");
        // Zone succeeds on a well-formed offset even when its numbers are too large and leaves the
        // complaint in zone_error_, so that case reads "out of range" rather than "cannot parse".
        if (!zone_error_.empty()) return OutOfRange(zone_error_);
        if (!rest_.empty())
            return FailInvalid(
                fmt::format("parsing time {}: extra text: {}", GoQuote(text_), GoQuote(rest_)));
        // The day's limit depends on month and year, and it is tested last: "2023-02-30" followed
        // by stray text reports the extra text, not the day.
        if (civil.day < 1 || civil.day > DaysIn(civil.month, civil.year)) return OutOfRange("day");
        return FromCivil(civil, offset);
    }

private:
    bool Literal(char c) {
        if (rest_.empty() || rest_[0] != c) return false;
        rest_.remove_prefix(1);
        return true;
    }

    bool Number(int& out, bool fixed) {
        auto v = TakeNumber(rest_, fixed);
        if (!v) return false;
        out = *v;
        return true;
    }

    // An optional fraction after the seconds, point or comma, any number of
    // digits; digits past the ninth are dropped, as Go does.
    int32_t Fraction() {
        // A point without a digit after it is left in place, and Zone then fails on it.
        if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || !IsDigit(rest_, 1))
            return 0;
        size_t end = 1;
        while (IsDigit(rest_, end)) ++end;
        int32_t nanos = 0;
        // Reads nine places, filling missing ones with zeros: ".5" becomes 500000000 nanoseconds.
        for (size_t i = 1; i < 10; ++i) nanos = nanos * 10 + (i < end ? rest_[i] - '0' : 0);
        rest_.remove_prefix(end);
        return nanos;
    }

    bool Zone(int32_t& offset) {
        if (!rest_.empty() && rest_[0] == 'Z') {
            rest_.remove_prefix(1);
            offset = 0;
            return true;
        }
        // The numeric form is six characters: a sign, two digits, a colon at index 3 and two
        // digits.
        if (rest_.size() < 6 || rest_[3] != ':') return false;
        std::string_view hh = rest_.substr(1, 2), mm = rest_.substr(4, 2);
        auto hours = TakeNumber(hh, true), minutes = TakeNumber(mm, true);
        if (!hours || !minutes || (rest_[0] != '+' && rest_[0] != '-')) return false;
        // Go lets 24 hours and 60 minutes through: some people write them.
        if (*hours > 24) zone_error_ = "time zone offset hour";
        if (*minutes > 60) zone_error_ = "time zone offset minute";
        // "-05:30" gives (5 * 60 + 30) * 60 = 19800, negated below to -19800 seconds.
        offset = (*hours * 60 + *minutes) * 60;
        if (rest_[0] == '-') offset = -offset;
        rest_.remove_prefix(6);
        return true;
    }

    std::unexpected<Error> CannotParse(std::string_view element) const {
        return FailInvalid(fmt::format("parsing time {} as {}: cannot parse {} as {}",
                                       GoQuote(text_), GoQuote("2006-01-02T15:04:05Z07:00"),
                                       GoQuote(rest_), GoQuote(element)));
    }

    std::unexpected<Error> OutOfRange(std::string_view what) const {
        return FailInvalid(fmt::format("parsing time {}: {} out of range", GoQuote(text_), what));
    }

    static std::unexpected<Error> FailInvalid(std::string message) {
        return Fail(std::move(message), ErrorKind::kInvalid);
    }

    std::string_view text_;
    std::string_view rest_;
    std::string_view zone_error_;
};

}  // namespace

Time Time::NowUtc() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return FromUnixNanos(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// The nanoseconds may be negative or exceed a second, and the excess is carried: 10 seconds and -1
// nanoseconds become 9 seconds and 999999999.
Time Time::FromUnix(int64_t seconds, int64_t nanos, int32_t offset) {
    return Time{seconds + FloorDiv(nanos, kNanosPerSecond),
                static_cast<int32_t>(FloorMod(nanos, kNanosPerSecond)), offset};
}

Time Time::FromUnixNanos(int64_t unix_nanos, int32_t offset) {
    return FromUnix(0, unix_nanos, offset);
}

// A 64-bit nanosecond count reaches only from about 1677 to 2262; times beyond that are clamped to
// the type's limits instead of wrapping.
int64_t Time::UnixNanos() const {
    int64_t result;
    if (__builtin_mul_overflow(unix_seconds, kNanosPerSecond, &result) ||
        __builtin_add_overflow(result, static_cast<int64_t>(nanos), &result)) {
        // The sum of a negative product and a positive fraction cannot
        // overflow, so the product's sign tells which way it went.
        return unix_seconds < 0 ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max();
    }
    return result;
}

CivilTime ToCivil(const Time& time) {
    using namespace std::chrono;
    // Shifting by the offset first lets plain UTC calendar arithmetic give the local date and
    // time.
    const int64_t local = time.unix_seconds + time.offset;
    const int64_t day_number = FloorDiv(local, kSecondsPerDay);
    // Never negative because the day was floored: second -1 at offset 0 is day -1 with 86399
    // seconds, or 23:59:59 on 1969-12-31.
    const int64_t second_of_day = local - day_number * kSecondsPerDay;
    const year_month_day date{sys_days{days{day_number}}};
    return CivilTime{
        static_cast<int>(date.year()),
        static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>(second_of_day / 3600),
        static_cast<int>(second_of_day / 60 % 60),
        static_cast<int>(second_of_day % 60),
        time.nanos,
    };
}

Time FromCivil(CivilTime civil, int32_t offset) {
    using namespace std::chrono;
    // Months outside 1 to 12 carry into the year: month 14 of 2023 has month0 13, giving year 2024
    // and month 2.
    const int64_t month0 = int64_t{civil.month} - 1;
    const auto year_number = static_cast<int>(civil.year + FloorDiv(month0, 12));
    const auto month_number = static_cast<unsigned>(FloorMod(month0, 12) + 1);
    const sys_days first_of_month{year{year_number} / month{month_number} / day{1}};
    // The day is added as a count from the first of the month, so day 0 is the last day of the
    // previous month and April 31 becomes May 1.
    const int64_t day_number = first_of_month.time_since_epoch().count() + (int64_t{civil.day} - 1);
    // Hours, minutes and seconds are summed without range checks, so they carry too. Subtracting
    // the offset returns to UTC: 12:00 at +7200 is 10:00 UTC.
    const int64_t seconds = day_number * kSecondsPerDay + int64_t{civil.hour} * 3600 +
                            int64_t{civil.minute} * 60 + civil.second - offset;
    return Time::FromUnix(seconds, civil.nanos, offset);
}

std::string FormatRfc3339Nano(const Time& time) {
    const CivilTime c = ToCivil(time);
    std::string out;
    // The sign is written apart because the width of 4 would count it: year -5 must give "-0005",
    // not "-005".
    if (c.year < 0)
        out = fmt::format("-{:04d}", -c.year);
    else
        out = fmt::format("{:04d}", c.year);
    out += fmt::format("-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.month, c.day, c.hour, c.minute,
                       c.second);

    if (c.nanos != 0) {
        std::string digits = fmt::format("{:09d}", c.nanos);
        // Trailing zeros go, so 120000000 prints as ".12"; a non-zero value always leaves at least
        // one digit.
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.';
        out += digits;
    }

    // A zero offset prints as Z, so text parsed with "+00:00" does not come back in the same form.
    if (time.offset == 0) {
        out += 'Z';
    } else {
        // Whole minutes only: a seconds part of the offset is not shown.
        int zone = time.offset / 60;
        char sign = '+';
        // The sign is split off before dividing into hours and minutes: -19800 seconds is -330
        // minutes, printed as "-05:30".
        if (zone < 0) {
            sign = '-';
            zone = -zone;
        }
        out += fmt::format("{}{:02d}:{:02d}", sign, zone / 60, zone % 60);
    }
    return out;
}

Result<Time> ParseRfc3339(std::string_view text) {
    return Rfc3339Parser(text).Parse();
}

}  // namespace tarnholt
