// Monitors as the core describes them, and the size and place of a new window.
#pragma once

#include <vector>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// One monitor in physical (device) pixels; GDK gives logical ones.
Monitor ToMonitor(GdkMonitor* monitor, int index);
// Every monitor of `display`, the primary one first.
std::vector<Monitor> AllMonitors(GdkDisplay* display);

// Applies the core's placement of `record` to `window` before it is first shown: size limits,
// size and position. Once mapped, the window manager's frame is known, and the placement is
// made again with it.
void PlaceNewWindow(GtkWindow* window, const WindowConfig& record);

}  // namespace shell::gtk
