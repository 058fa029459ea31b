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

}  // namespace tarnholt
