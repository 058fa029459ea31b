// Per-monitor DPI on every Windows from 7 to 11: the newer user32 and shcore
// functions are looked up at run time, with the older way beside each, so
// the one executable loads everywhere its manifest promises.
#pragma once

#include <windows.h>

namespace tarnholt::shell::win32 {

// The manifest already asks for per-monitor awareness; this is the fallback
// for a process started without it.
void MakeProcessDpiAware();

// The DPI of the window's monitor (96 when the system cannot tell).
UINT DpiOfWindow(HWND window);
// The DPI of the primary monitor, for sizing before the window exists.
UINT SystemDpi();

int Scale(int logical_pixels, UINT dpi);

}  // namespace tarnholt::shell::win32
