/*
 * Builds one log line from a time, an optional source position and a message, and sees to it that
 * the line ends in a newline.
 */
#include "logger/line_format.h"

#include <chrono>

#include <fmt/format.h>

namespace tarnholt::logger {

namespace chr = std::chrono;

std::string_view SourceBaseName(std::string_view file) {
    // Accepts both kinds of slash, whichever the compiler put into the path.
    std::size_t slash = file.find_last_of("/\\");
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

std::string FormatLine(chr::system_clock::time_point time, std::int32_t utc_offset_seconds,
                       const std::optional<std::source_location>& where, std::string_view message) {
    // Shifted before the day is split off, so the date follows: 23:30 UTC with an offset of 3600
    // becomes 00:30 on the next day.
    auto local = chr::floor<chr::seconds>(time) + chr::seconds{utc_offset_seconds};
    auto day = chr::floor<chr::days>(local);
    chr::year_month_day date{day};
    chr::hh_mm_ss clock{local - day};

    std::string line;
    line.reserve(message.size() + 64);
    fmt::format_to(std::back_inserter(line), "{:04}/{:02}/{:02} {:02}:{:02}:{:02} ",
                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day()), clock.hours().count(),
                   clock.minutes().count(), clock.seconds().count());
    if (where)
        fmt::format_to(std::back_inserter(line), "{}:{}: ", SourceBaseName(where->file_name()),
                       where->line());
    line.append(message);
    // A message that brings its own newline gets no second one.
    if (message.empty() || message.back() != '\n') line.push_back('\n');
    return line;
}

}  // namespace tarnholt::logger
