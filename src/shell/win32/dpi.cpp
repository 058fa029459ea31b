/*
 * Makes the process DPI aware by the best call the system offers, and answers what DPI to size
 * for. Each query falls back from the window's own DPI to the screen's, and from there to 96, the
 * unscaled value that Scale divides by.
 */
#include "shell/win32/dpi.h"

namespace tarnholt::shell::win32 {
namespace {

// Null when the module or the function is absent. A library loaded here is not freed, so the
// pointer stays valid.
template <class Fn>
Fn LookUp(const wchar_t* module, const char* name) {
    HMODULE loaded = ::GetModuleHandleW(module);
    if (!loaded) loaded = ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return loaded ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)))
                  : nullptr;
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, without needing the newest headers.
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;

}  // namespace

void MakeProcessDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // Falls through both when the function is missing and when it refuses the value.
    if (auto set = LookUp<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
        set && set(kPerMonitorV2))
        return;
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (auto set = LookUp<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
        set && SUCCEEDED(set(kProcessPerMonitorDpiAware)))
        return;
    ::SetProcessDPIAware();
}

UINT DpiOfWindow(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    static const auto kGet = LookUp<GetForWindow>(L"user32.dll", "GetDpiForWindow");
    if (kGet && window) {
        // Zero means the window handle was not valid.
        if (UINT dpi = kGet(window)) return dpi;
    }
    return SystemDpi();
}

UINT SystemDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// MulDiv rounds to the nearest pixel: 5 at 120 DPI is 6.25 and gives 6.
int Scale(int logical_pixels, UINT dpi) {
    return ::MulDiv(logical_pixels, static_cast<int>(dpi), 96);
}

}  // namespace tarnholt::shell::win32
