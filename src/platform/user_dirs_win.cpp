#include <windows.h>

#include <shlobj.h>

#include <filesystem>

#include "base/path.h"
#include "platform/self_process.h"
#include "platform/user_dirs.h"
#include "platform/utf16_win.h"

namespace tarnholt::platform {
namespace {

// The roaming application-data folder; the variable only when the shell cannot say.
std::string RoamingAppData() {
    PWSTR known = nullptr;
    std::string dir;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &known)))
        dir = Utf8(known);
    ::CoTaskMemFree(known);
    if (dir.empty()) {
        if (auto env = GetEnv("APPDATA")) dir = *env;
    }
    return dir;
}

}  // namespace

// The profile's own permissions keep it private to the user.
Result<std::string> UserConfigDir() {
    std::string base = RoamingAppData();
    if (base.empty())
        return Fail("neither the roaming application-data folder nor %APPDATA% is known");
    std::string dir = PathToUtf8(PathFromUtf8(base) / "Tarnholt");
    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(dir), ec);
    if (ec) return Fail(Errorf("mkdir {}: {}", dir, ec.message()));
    return dir;
}

// After AppData and USERPROFILE the home falls back to the executable's
// folder, which the caller asks for itself: Windows has nothing in between.
std::string DefaultDataDir() {
    return "";
}

std::string ExecutableDir() {
    auto exe = ExecutablePath();
    if (!exe) return "";
    return PathToUtf8(PathFromUtf8(*exe).parent_path());
}

}  // namespace tarnholt::platform
