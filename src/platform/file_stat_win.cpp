/*
 * Gathers the snapshot through several std::filesystem queries instead of one call, so the file
 * can disappear between them. Each later query therefore checks for "not found" again and answers
 * nullopt, as if the file had been missing from the start. Other failures carry the path and the
 * system's text.
 */
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/path.h"
#include "platform/file_stat.h"

namespace tarnholt::platform {
namespace {

bool IsNotFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

// Through the standard library, whose Windows texts and link handling the
// cache has always seen.
Result<std::optional<FileStat>> StatFile(const std::string& full_path) {
    namespace fs = std::filesystem;
    const auto path = PathFromUtf8(full_path);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Tested before ec, since a missing file may set ec too and would otherwise be reported as a
    // failure.
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) return Fail(Errorf("stat {}: {}", full_path, ec.message()));
    const auto written = fs::last_write_time(path, ec);
    if (IsNotFound(ec)) return std::nullopt;
    if (ec) return Fail(Errorf("stat {}: {}", full_path, ec.message()));
    FileStat out;
    out.regular = fs::is_regular_file(status);
    if (out.regular) {
        const auto size = fs::file_size(path, ec);
        if (IsNotFound(ec)) return std::nullopt;
        if (ec) return Fail(Errorf("stat {}: {}", full_path, ec.message()));
        out.size = static_cast<int64_t>(size);
    }
    // file_clock counts from an epoch of its own; to_sys moves the value to the Unix epoch.
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    out.modified_unix_nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return out;
}

Status AllowRunning(const std::string&) {
    return {};
}

}  // namespace tarnholt::platform
