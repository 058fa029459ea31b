/*
 * Asks ntdll for the Windows version and kernel32 for the memory size, looking both functions up
 * at run time so that a missing one gives "unknown" or 0 instead of a failed start. The version
 * label is computed once and kept whatever it is, while a memory size of 0 is asked for again.
 */
#include <windows.h>

#include <atomic>

#include "platform/host.h"

namespace tarnholt::platform {
namespace {

// RtlGetVersion tells the truth where GetVersionEx answers what the manifest allows.
std::string VersionLabel() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    static_assert(sizeof(OSVERSIONINFOEXW) == 284);
    // ntdll is already loaded in every Windows process, and this call takes no reference, so there
    // is nothing to free.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return "unknown";
    auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOEXW info{};
    // The size field tells the system which structure it is given, so it must be set before the
    // call.
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns an NTSTATUS, where 0 is success, unlike the BOOL calls.
    if (!rtl_get_version || rtl_get_version(&info) != 0) return "unknown";
    return WindowsVersionLabel(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

uint64_t TotalPhysicalBytes() {
    using GlobalMemoryStatusExFn = BOOL(WINAPI*)(MEMORYSTATUSEX*);
    static_assert(sizeof(MEMORYSTATUSEX) == 64);
    HMODULE kernel32 = ::LoadLibraryW(L"kernel32.dll");
    if (!kernel32) return 0;
    auto status = reinterpret_cast<GlobalMemoryStatusExFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel32, "GlobalMemoryStatusEx")));
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    uint64_t total = status && status(&memory) ? memory.ullTotalPhys : 0;
    ::FreeLibrary(kernel32);
    return total;
}

}  // namespace

std::pair<std::string, std::string> OsNameVersion() {
    static const std::string kLabel = VersionLabel();  // kept even when "unknown"
    return {"Windows", kLabel};
}

std::string OsLogVersion() {
    return OsNameVersion().second;
}

int64_t TotalMemoryMb() {
    static std::atomic<uint64_t> cached_bytes{0};
    uint64_t total = cached_bytes.load();
    if (total == 0) {
        total = TotalPhysicalBytes();
        cached_bytes.store(total);  // a 0 is asked again next time
    }
    // Shifting by 20 divides by 1048576 and rounds down: 17179869184 bytes give 16384.
    return int64_t(total >> 20);
}

}  // namespace tarnholt::platform
