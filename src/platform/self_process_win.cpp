/*
 * Answers for the running process through Win32 calls, turning names and results between UTF-8 and
 * UTF-16 on the way. GetEnv reads the process's environment block, while UnsetEnv clears both that
 * block and the C runtime's copy, so that std::getenv agrees with GetEnv afterwards.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/self_process.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {

// The loader keeps the path the module was loaded from, renames or not.
Result<std::string> ExecutablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return Fail(Errorf("GetModuleFileName: {}", SystemErrorText(::GetLastError())));
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves
        // it whole. Otherwise 260 characters become 520, and so on.
        if (n < buf.size()) {
            buf.resize(n);
            return Utf8(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

// Returns 0 when the system does not give the id. Windows does not hand orphans to a new parent,
// so the id may belong to a process that has ended.
int ParentPid() {
    // The parent id travels in the process's basic information.
    using QueryFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    struct BasicInformation {
        PVOID reserved1;
        PVOID peb_base_address;
        PVOID reserved2[2];
        ULONG_PTR unique_process_id;
        ULONG_PTR inherited_from_unique_process_id;
    } info{};
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return 0;
    auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationProcess")));
    if (!query || query(::GetCurrentProcess(), 0, &info, sizeof info, nullptr) != 0) return 0;
    return static_cast<int>(info.inherited_from_unique_process_id);
}

std::optional<std::string> GetEnv(const std::string& name) {
    std::wstring key = Utf16(name);
    // This first call counts the terminating zero: "abc" gives 4 and a variable set to nothing
    // gives 1, so 0 means not set. The second call leaves the zero out and returns 3.
    DWORD n = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(key.c_str(), value.data(), n);
    value.resize(n);
    return Utf8(value);
}

void UnsetEnv(const std::string& name) {
    std::wstring key = Utf16(name);
    ::SetEnvironmentVariableW(key.c_str(), nullptr);
    // The C runtime keeps a copy of its own.
    ::_wputenv_s(key.c_str(), L"");
}

}  // namespace tarnholt::platform
