// The platforms a publish serves: their file-list keys, the words the launch
// recipes see as .OS and .Arch, and the launcher executable's name there.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnholt::publish {

struct Platform {
    std::string_view key;  // "windows-amd64": the "arch" query and the "arch_files" key
    std::string_view os;
    std::string_view arch;
    std::string_view launcher_name;  // the launcher document's entry is launcher/KEY/NAME
    // What the launcher looks for in a runtime to start the game.
    std::array<std::string_view, 2> java_names;
    // Whether a file needs its run bits there to be started.
    bool run_bits;
};

inline constexpr std::array<Platform, 2> kPlatforms{{
    {"windows-amd64", "windows", "amd64", "launcher.exe", {"javaw.exe", "java.exe"}, false},
    {"linux-amd64", "linux", "amd64", "launcher", {"bin/java", "bin/java"}, true},
}};

// nullptr for a key that is not published.
inline const Platform* FindPlatform(std::string_view key) {
    for (const Platform& p : kPlatforms)
        if (p.key == key) return &p;
    return nullptr;
}

inline std::string LauncherEntryPath(const Platform& p) {
    return "launcher/" + std::string(p.key) + "/" + std::string(p.launcher_name);
}

}  // namespace tarnholt::publish
