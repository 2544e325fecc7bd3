// The window's and view's start-up steps for the start-up trace (shell/core/startup_trace.h).
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// When tracing is on, writes "mapped" when `window` is first mapped and "first-paint" when `view`
// first draws after its first page is committed; otherwise connects nothing.
void TraceWindowStartup(GtkWidget* window, WebKitWebView* view);

}  // namespace shell::gtk
