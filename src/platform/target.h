// The platform this build runs on, named as the delivery service and launch
// recipes name it (Go's GOOS and GOARCH words).
#pragma once

#include <string_view>

namespace tarnholt::platform {

#ifdef _WIN32
inline constexpr std::string_view kTargetOs = "windows";
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr std::string_view kTargetOs = "linux";
inline constexpr char kPathListSeparator = ':';
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kTargetArch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kTargetArch = "arm64";
#else
inline constexpr std::string_view kTargetArch = "386";
#endif

}  // namespace tarnholt::platform
