#include "base/time.h"

#include <chrono>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace tarnholt {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b) {
    int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

bool isLeap(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysIn(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return kDays[month - 1];
}

// Go's quote() for parse errors: printable ASCII as is, other bytes as \xNN.
std::string goQuote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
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

bool isDigit(std::string_view s, size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Go's getnum: two digits, or (unless fixed) one.
std::optional<int> takeNumber(std::string_view& s, bool fixed) {
    if (!isDigit(s, 0)) return std::nullopt;
    if (!isDigit(s, 1)) {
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
    explicit Rfc3339Parser(std::string_view text) : text_(text), rest_(text) {}

    Result<Time> parse() {
        CivilTime civil{};
        int32_t offset = 0;

        const std::string_view yearText = rest_.substr(0, 4);
        if (yearText.size() < 4 || !isDigit(yearText, 0) || !isDigit(yearText, 1) ||
            !isDigit(yearText, 2) || !isDigit(yearText, 3))
            return cannotParse("2006");
        civil.year = (yearText[0] - '0') * 1000 + (yearText[1] - '0') * 100 +
                     (yearText[2] - '0') * 10 + (yearText[3] - '0');
        rest_.remove_prefix(4);

        if (!literal('-')) return cannotParse("-");
        if (!number(civil.month, true)) return cannotParse("01");
        if (civil.month < 1 || civil.month > 12) return outOfRange("month");
        if (!literal('-')) return cannotParse("-");
        if (!number(civil.day, true)) return cannotParse("02");  // checked against the month below
        if (!literal('T')) return cannotParse("T");
        if (!number(civil.hour, false)) return cannotParse("15");
        if (civil.hour >= 24) return outOfRange("hour");
        if (!literal(':')) return cannotParse(":");
        if (!number(civil.minute, true)) return cannotParse("04");
        if (civil.minute >= 60) return outOfRange("minute");
        if (!literal(':')) return cannotParse(":");
        if (!number(civil.second, true)) return cannotParse("05");
        if (civil.second >= 60) return outOfRange("second");
        civil.nanos = fraction();

        if (!zone(offset)) return cannotParse("Z07:00");
        if (!zoneError_.empty()) return outOfRange(zoneError_);
        if (!rest_.empty())
            return fail(
                fmt::format("parsing time {}: extra text: {}", goQuote(text_), goQuote(rest_)));
        if (civil.day < 1 || civil.day > daysIn(civil.month, civil.year)) return outOfRange("day");
        return FromCivil(civil, offset);
    }

private:
    bool literal(char c) {
        if (rest_.empty() || rest_[0] != c) return false;
        rest_.remove_prefix(1);
        return true;
    }

    bool number(int& out, bool fixed) {
        auto v = takeNumber(rest_, fixed);
        if (!v) return false;
        out = *v;
        return true;
    }

    // An optional fraction after the seconds, point or comma, any number of
    // digits; digits past the ninth are dropped, as Go does.
    int32_t fraction() {
        if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || !isDigit(rest_, 1))
            return 0;
        size_t end = 1;
        while (isDigit(rest_, end)) ++end;
        int32_t nanos = 0;
        for (size_t i = 1; i < 10; ++i) nanos = nanos * 10 + (i < end ? rest_[i] - '0' : 0);
        rest_.remove_prefix(end);
        return nanos;
    }

    bool zone(int32_t& offset) {
        if (!rest_.empty() && rest_[0] == 'Z') {
            rest_.remove_prefix(1);
            offset = 0;
            return true;
        }
        if (rest_.size() < 6 || rest_[3] != ':') return false;
        std::string_view hh = rest_.substr(1, 2), mm = rest_.substr(4, 2);
        auto hours = takeNumber(hh, true), minutes = takeNumber(mm, true);
        if (!hours || !minutes || (rest_[0] != '+' && rest_[0] != '-')) return false;
        // Go lets 24 hours and 60 minutes through: some people write them.
        if (*hours > 24) zoneError_ = "time zone offset hour";
        if (*minutes > 60) zoneError_ = "time zone offset minute";
        offset = (*hours * 60 + *minutes) * 60;
        if (rest_[0] == '-') offset = -offset;
        rest_.remove_prefix(6);
        return true;
    }

    std::unexpected<Error> cannotParse(std::string_view element) const {
        return fail(fmt::format("parsing time {} as {}: cannot parse {} as {}", goQuote(text_),
                                goQuote("2006-01-02T15:04:05Z07:00"), goQuote(rest_),
                                goQuote(element)));
    }

    std::unexpected<Error> outOfRange(std::string_view what) const {
        return fail(fmt::format("parsing time {}: {} out of range", goQuote(text_), what));
    }

    static std::unexpected<Error> fail(std::string message) {
        return Fail(std::move(message), ErrorKind::Invalid);
    }

    std::string_view text_;
    std::string_view rest_;
    std::string_view zoneError_;
};

}  // namespace

Time Time::NowUtc() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return FromUnixNanos(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

Time Time::FromUnix(int64_t seconds, int64_t nanos, int32_t offset) {
    return Time{seconds + floorDiv(nanos, kNanosPerSecond),
                static_cast<int32_t>(floorMod(nanos, kNanosPerSecond)), offset};
}

Time Time::FromUnixNanos(int64_t unixNanos, int32_t offset) {
    return FromUnix(0, unixNanos, offset);
}

int64_t Time::UnixNanos() const {
    int64_t result;
    if (__builtin_mul_overflow(unixSeconds, kNanosPerSecond, &result) ||
        __builtin_add_overflow(result, static_cast<int64_t>(nanos), &result)) {
        // The sum of a negative product and a positive fraction cannot
        // overflow, so the product's sign tells which way it went.
        return unixSeconds < 0 ? std::numeric_limits<int64_t>::min()
                               : std::numeric_limits<int64_t>::max();
    }
    return result;
}

CivilTime ToCivil(const Time& time) {
    using namespace std::chrono;
    const int64_t local = time.unixSeconds + time.offset;
    const int64_t dayNumber = floorDiv(local, kSecondsPerDay);
    const int64_t secondOfDay = local - dayNumber * kSecondsPerDay;
    const year_month_day date{sys_days{days{dayNumber}}};
    return CivilTime{
        static_cast<int>(date.year()),
        static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>(secondOfDay / 3600),
        static_cast<int>(secondOfDay / 60 % 60),
        static_cast<int>(secondOfDay % 60),
        time.nanos,
    };
}

Time FromCivil(CivilTime civil, int32_t offset) {
    using namespace std::chrono;
    const int64_t month0 = int64_t{civil.month} - 1;
    const auto yearNumber = static_cast<int>(civil.year + floorDiv(month0, 12));
    const auto monthNumber = static_cast<unsigned>(floorMod(month0, 12) + 1);
    const sys_days firstOfMonth{year{yearNumber} / month{monthNumber} / day{1}};
    const int64_t dayNumber = firstOfMonth.time_since_epoch().count() + (int64_t{civil.day} - 1);
    const int64_t seconds = dayNumber * kSecondsPerDay + int64_t{civil.hour} * 3600 +
                            int64_t{civil.minute} * 60 + civil.second - offset;
    return Time::FromUnix(seconds, civil.nanos, offset);
}

std::string FormatRfc3339Nano(const Time& time) {
    const CivilTime c = ToCivil(time);
    std::string out;
    if (c.year < 0)
        out = fmt::format("-{:04d}", -c.year);
    else
        out = fmt::format("{:04d}", c.year);
    out += fmt::format("-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.month, c.day, c.hour, c.minute,
                       c.second);

    if (c.nanos != 0) {
        std::string digits = fmt::format("{:09d}", c.nanos);
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.';
        out += digits;
    }

    if (time.offset == 0) {
        out += 'Z';
    } else {
        // Whole minutes only: a seconds part of the offset is not shown.
        int zone = time.offset / 60;
        char sign = '+';
        if (zone < 0) {
            sign = '-';
            zone = -zone;
        }
        out += fmt::format("{}{:02d}:{:02d}", sign, zone / 60, zone % 60);
    }
    return out;
}

Result<Time> ParseRfc3339(std::string_view text) {
    return Rfc3339Parser(text).parse();
}

}  // namespace tarnholt
