#include "logger/backup_name.h"

#include <fmt/format.h>

#include "base/path.h"

namespace tarnholt::logger {

namespace chr = std::chrono;

namespace {

constexpr std::size_t kTimeLength = 23;  // "2006-01-02T15-04-05.000"

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<TimePoint> parseBackupTime(std::string_view text) {
    if (text.size() != kTimeLength) return std::nullopt;
    // Separators at their fixed places: YYYY-MM-DDTHH-MM-SS.mmm
    constexpr std::pair<std::size_t, char> separators[] = {{4, '-'},  {7, '-'},  {10, 'T'},
                                                           {13, '-'}, {16, '-'}, {19, '.'}};
    for (auto [pos, c] : separators)
        if (text[pos] != c) return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    auto millis = digits(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    chr::year_month_day date{chr::year{*year}, chr::month{static_cast<unsigned>(*month)},
                             chr::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    return chr::sys_days{date} + chr::hours{*hour} + chr::minutes{*minute} + chr::seconds{*second} +
           chr::milliseconds{*millis};
}

}  // namespace

LogNameParts SplitLogName(const std::filesystem::path& logPath) {
    std::string name = PathToUtf8(logPath.filename());
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string FormatBackupTime(TimePoint time) {
    auto millis = chr::floor<chr::milliseconds>(time);
    auto day = chr::floor<chr::days>(millis);
    chr::year_month_day date{day};
    chr::hh_mm_ss clock{millis - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

std::filesystem::path BackupPath(const std::filesystem::path& logPath, TimePoint time) {
    LogNameParts parts = SplitLogName(logPath);
    std::string name = parts.stem + "-" + FormatBackupTime(time) + parts.extension;
    return logPath.parent_path() / PathFromUtf8(name);
}

std::optional<TimePoint> BackupTimeFromName(std::string_view fileName, const LogNameParts& parts) {
    std::string_view prefix = parts.stem;
    std::string_view suffix = parts.extension;
    if (fileName.size() < prefix.size() + 1 + suffix.size()) return std::nullopt;
    if (!fileName.starts_with(prefix) || fileName[prefix.size()] != '-' ||
        !fileName.ends_with(suffix))
        return std::nullopt;
    std::string_view time = fileName.substr(prefix.size() + 1);
    time.remove_suffix(suffix.size());
    return parseBackupTime(time);
}

}  // namespace tarnholt::logger
