// Values fixed when the executable is built.
#pragma once

#include <string_view>

namespace tarnholt::build {

// First seven hexadecimal digits of the source revision.
extern const std::string_view kLauncherVersion;
// Local build time with seven fractional digits and UTC offset, or "dev".
extern const std::string_view kBuildTime;

// A development build reports as "development", skips the update check and the
// start-up statistics, reloads the catalogue and shows the game's output.
inline bool IsDevBuild() {
    return kBuildTime == "dev";
}

}  // namespace tarnholt::build
