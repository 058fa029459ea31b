// The shape of one log line: "2006/01/02 15:04:05 file.cpp:42: message\n".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace tarnholt::logger {

// The file name without its folders, for either kind of separator: a build
// on Windows records backslashes.
std::string_view SourceBaseName(std::string_view file);

// Local date and time (`utc_offset_seconds` east of UTC at `time`), the source
// file's base name and line when `where` is given, then the message with a
// line break appended unless it already ends with one.
std::string FormatLine(std::chrono::system_clock::time_point time, std::int32_t utc_offset_seconds,
                       const std::optional<std::source_location>& where, std::string_view message);

}  // namespace tarnholt::logger
