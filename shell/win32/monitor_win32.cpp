/*
 * Turns monitor handles into the core's Monitor values. AllMonitors collects the handles first,
 * then describes each through DescribeMonitor, which takes the scale from the DPI lookup in
 * compat.
 */
#include "shell/win32/monitor_win32.h"

#include "shell/win32/compat.h"
#include "shell/win32/utf16.h"

namespace shell::win32 {
namespace {

PhysicalSize SizeOf(const RECT& r) {
  return {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
}

}  // namespace

Monitor DescribeMonitor(HMONITOR handle) {
  Monitor m;
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW that this is the extended structure, the one with room for
  // szDevice.
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(handle, &info)) return m;
  m.name = Narrow(info.szDevice);
  m.position = {info.rcMonitor.left, info.rcMonitor.top};
  m.size = SizeOf(info.rcMonitor);
  m.work_position = {info.rcWork.left, info.rcWork.top};
  m.work_size = SizeOf(info.rcWork);
  // 144 DPI gives 144 / 96 = 1.5.
  m.scale_factor = ScaleForDpi(DpiForMonitor(handle));
  return m;
}

std::vector<Monitor> AllMonitors() {
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  // The primary monitor holds the desktop's origin, so the point (0, 0) finds it; the loop below
  // skips that handle to avoid listing it twice.
  const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  std::vector<Monitor> monitors;
  if (primary) monitors.push_back(DescribeMonitor(primary));
  for (HMONITOR handle : handles) {
    if (handle != primary) monitors.push_back(DescribeMonitor(handle));
  }
  return monitors;
}

}  // namespace shell::win32
