// Win32 functions that newer Windows versions add, looked up at run time so
// the executable starts on older systems and imports nothing beyond what every
// supported version has. Each falls back to the older way.
#pragma once

#include <windows.h>

namespace shell::win32 {

inline constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;  // 96: scale factor 1

UINT DpiForWindow(HWND window);
UINT DpiForMonitor(HMONITOR monitor);

// AdjustWindowRectExForDpi where available, else AdjustWindowRectEx.
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, BOOL menu, DWORD ex_style, UINT dpi);

}  // namespace shell::win32
