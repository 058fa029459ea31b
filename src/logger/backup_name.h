// Names of the old copies a rotation leaves behind: "launcher.log" becomes
// "launcher-2006-01-02T15-04-05.000.log" (UTC, milliseconds), in the same
// folder, so that the names sort by age and carry it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnholt::logger {

using TimePoint = std::chrono::system_clock::time_point;

// The parts an old copy's file name is built from: the log's base name up to
// its last dot, and the rest (".log"; empty when the name has no dot).
struct LogNameParts {
    std::string stem;       // "launcher"
    std::string extension;  // ".log"
};
LogNameParts SplitLogName(const std::filesystem::path& log_path);

// "2006-01-02T15-04-05.000" for the instant, in UTC, milliseconds truncated.
std::string FormatBackupTime(TimePoint time);

// The old-copy path for a log at `logPath` rotated at `time`.
std::filesystem::path BackupPath(const std::filesystem::path& log_path, TimePoint time);

// The time an old copy's file name carries, or nothing when `file_name` is not
// exactly stem + "-" + time + extension with a valid time.
std::optional<TimePoint> BackupTimeFromName(std::string_view file_name, const LogNameParts& parts);

}  // namespace tarnholt::logger
