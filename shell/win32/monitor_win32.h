// Monitors as the core describes them.
#pragma once

#include <windows.h>

#include <vector>

#include "shell/core/backend.h"

namespace shell::win32 {

inline double ScaleForDpi(UINT dpi) { return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI; }

Monitor DescribeMonitor(HMONITOR handle);
// Every monitor, the primary one first.
std::vector<Monitor> AllMonitors();

}  // namespace shell::win32
