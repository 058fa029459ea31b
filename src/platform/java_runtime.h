// Names inside a client's Java runtime folder, per platform. Windows runtimes
// carry javaw.exe (no console window), java.exe and the VC++ redistributable
// installer; Linux runtimes carry bin/java only, so the javaw rule and the
// installer lookup find nothing there.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnholt::platform {

#ifdef _WIN32
inline constexpr std::string_view kJavaWindowedExe = "javaw.exe";
inline constexpr std::string_view kJavaConsoleExe = "java.exe";
#else
// No runtime file ends with this, so the windowed rule stays silent.
inline constexpr std::string_view kJavaWindowedExe = "bin/javaw";
inline constexpr std::string_view kJavaConsoleExe = "bin/java";
#endif

// Only Windows runtimes ship it; on Linux the lookup simply finds nothing.
inline constexpr std::string_view kRedistInstallerExe = "VC_redist.x64.exe";

// The exit code of a Windows process that misses a DLL (STATUS_DLL_NOT_FOUND).
inline constexpr int64_t kExitDllNotFound = 3221225781;

}  // namespace tarnholt::platform
