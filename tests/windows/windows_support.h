// What the Windows tests share: the helper children beside the test executable,
// and a folder of their own that is removed afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "platform/self_process.h"

namespace tarnholt::testing {

// A program built beside the test executable.
inline std::string BesideTests(const std::string& name) {
    auto self = platform::ExecutablePath();
    if (!self) return "";
    return PathToUtf8(PathFromUtf8(*self).parent_path() / PathFromUtf8(name));
}

inline std::string EchoArgsPath() {
    return BesideTests("tarnholt-echo-args.exe");
}

class WinTempDir {
public:
    WinTempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("tarnholt-win-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~WinTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    static inline int counter = 0;
    std::filesystem::path path_;
};

}  // namespace tarnholt::testing
