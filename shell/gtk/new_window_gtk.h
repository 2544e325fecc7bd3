// Routes every new-window request of a WebKitGTK view to the core's one handler.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Connects `view` so that window.open, target="_blank" links and the context menu's
// "open link in new window" reach delegate->OnNewWindowRequested once each and never open a view.
void RouteNewWindowRequests(WebKitWebView* view, ViewDelegate* delegate);

}  // namespace shell::gtk
