/*
 * Puts a UTC time between a log name's stem and extension, and reads it back from such a name.
 * Both directions use the same split and the same fixed layout, so a change to FormatBackupTime
 * needs its match in ParseBackupTime. Reading is strict, so a neighbour such as "launcher-old.log"
 * yields no time.
 */
#include "logger/backup_name.h"

#include <fmt/format.h>

#include "base/path.h"

namespace tarnholt::logger {

namespace chr = std::chrono;

namespace {

constexpr std::size_t kTimeLength = 23;  // "2006-01-02T15-04-05.000"

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t width) {
    // Has no bounds check of its own: the caller must make sure that the text reaches pos + width.
    // Signs and spaces are refused like any other non-digit.
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<TimePoint> ParseBackupTime(std::string_view text) {
    // The length is tested first because the fixed positions below, up to 22, rely on it.
    if (text.size() != kTimeLength) return std::nullopt;
    // Separators at their fixed places: YYYY-MM-DDTHH-MM-SS.mmm
    constexpr std::pair<std::size_t, char> kSeparators[] = {{4, '-'},  {7, '-'},  {10, 'T'},
                                                            {13, '-'}, {16, '-'}, {19, '.'}};
    for (auto [pos, c] : kSeparators)
        if (text[pos] != c) return std::nullopt;
    auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    auto millis = Digits(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    chr::year_month_day date{chr::year{*year}, chr::month{static_cast<unsigned>(*month)},
                             chr::day{static_cast<unsigned>(*day)}};
    // Refuses days the calendar lacks, such as 2023-02-29, as well as month 0 or 13.
    if (!date.ok()) return std::nullopt;
    return chr::sys_days{date} + chr::hours{*hour} + chr::minutes{*minute} + chr::seconds{*second} +
           chr::milliseconds{*millis};
}

}  // namespace

LogNameParts SplitLogName(const std::filesystem::path& log_path) {
    std::string name = PathToUtf8(log_path.filename());
    // Only the last dot splits: "a.b.log" gives "a.b" and ".log".
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string FormatBackupTime(TimePoint time) {
    // floor rounds towards the past even before 1970, so the time of day below is never negative.
    auto millis = chr::floor<chr::milliseconds>(time);
    auto day = chr::floor<chr::days>(millis);
    chr::year_month_day date{day};
    chr::hh_mm_ss clock{millis - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

std::filesystem::path BackupPath(const std::filesystem::path& log_path, TimePoint time) {
    LogNameParts parts = SplitLogName(log_path);
    std::string name = parts.stem + "-" + FormatBackupTime(time) + parts.extension;
    return log_path.parent_path() / PathFromUtf8(name);
}

std::optional<TimePoint> BackupTimeFromName(std::string_view file_name, const LogNameParts& parts) {
    std::string_view prefix = parts.stem;
    std::string_view suffix = parts.extension;
    // Makes the index below valid and keeps stem and extension from overlapping: for "app.log" an
    // old copy's name needs at least 3 + 1 + 4 characters, so the log itself, with 7, is refused.
    if (file_name.size() < prefix.size() + 1 + suffix.size()) return std::nullopt;
    if (!file_name.starts_with(prefix) || file_name[prefix.size()] != '-' ||
        !file_name.ends_with(suffix))
        return std::nullopt;
    std::string_view time = file_name.substr(prefix.size() + 1);
    time.remove_suffix(suffix.size());
    return ParseBackupTime(time);
}

}  // namespace tarnholt::logger
