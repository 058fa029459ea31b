// Paths travel through the program as UTF-8 text and become filesystem paths
// only here: on Windows, path::string() is not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnholt {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// `.` and `..` resolved by the text alone and no trailing separator, as Go's
// filepath.Clean gives it: two spellings of one folder compare equal.
inline std::filesystem::path CleanPath(const std::filesystem::path& path) {
    std::filesystem::path clean = path.lexically_normal();
    if (clean.has_relative_path() && !clean.has_filename()) clean = clean.parent_path();
    return clean;
}

}  // namespace tarnholt
