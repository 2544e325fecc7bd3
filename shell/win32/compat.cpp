/*
 * Wraps DPI calls that not every Windows version exports. Each wrapper resolves its function on
 * first use, keeps the pointer in a function-local static and takes an older route when it is
 * null; a window's DPI then comes from its nearest monitor, and a monitor's from the screen device
 * context.
 */
#include "shell/win32/compat.h"

namespace shell::win32 {
namespace {

template <class Fn>
Fn Find(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  // The loaded module is never freed, because the pointers kept in the statics point into it.
  if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// From shellscalingapi.h (Windows 8.1), declared here to avoid linking shcore.
enum MonitorDpiType { kMdtEffectiveDpi = 0 };

}  // namespace

UINT DpiForMonitor(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto get = Find<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // A zero DPI counts as failure, so callers can divide by or scale with the result.
  if (get && monitor && SUCCEEDED(get(monitor, kMdtEffectiveDpi, &x, &y)) && x) return x;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT DpiForWindow(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get = Find<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get) {
    if (const UINT dpi = get(window)) return dpi;
  }
  return DpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, BOOL menu, DWORD ex_style, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = Find<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (adjust) return adjust(rect, style, menu, ex_style, dpi);
  // The older call has no DPI parameter, so `dpi` has no effect here.
  return AdjustWindowRectEx(rect, style, menu, ex_style);
}

}  // namespace shell::win32
