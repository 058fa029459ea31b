/*
 * Lists the files beside the log whose names parse as its old copies, sorts them newest first and
 * removes those past the count or age limit. The file-system calls take an error_code, so a failed
 * one ends or skips its step instead of throwing.
 */
#include "logger/old_copies.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/path.h"

namespace tarnholt::logger {

namespace fs = std::filesystem;

namespace {

struct OldCopy {
    fs::path path;
    TimePoint time;
};

std::vector<OldCopy> ListOldCopies(const fs::path& log_path) {
    std::vector<OldCopy> copies;
    LogNameParts parts = SplitLogName(log_path);
    fs::path folder = log_path.parent_path();
    // A bare file name such as "x.log" has an empty parent path, which cannot be opened as a
    // folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) continue;
        fs::path path = it->path();
        if (auto time = BackupTimeFromName(PathToUtf8(path.filename()), parts))
            copies.push_back({std::move(path), *time});
    }
    return copies;
}

}  // namespace

void RemoveOldCopies(const fs::path& log_path, TimePoint now, const OldCopyLimits& limits) {
    std::vector<OldCopy> copies = ListOldCopies(log_path);
    std::stable_sort(copies.begin(), copies.end(),
                     [](const OldCopy& a, const OldCopy& b) { return a.time > b.time; });
    TimePoint cutoff = now - limits.max_age;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // A copy must pass both limits to stay. With keep 3 and five copies, indexes 0 to 2 stay
        // unless older than the cutoff, and 3 and 4 go whatever their age.
        if (i < limits.keep && copies[i].time >= cutoff) continue;
        std::error_code ec;
        fs::remove(copies[i].path, ec);
    }
}

}  // namespace tarnholt::logger
