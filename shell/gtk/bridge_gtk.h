// The page bridge on WebKitGTK: the shim's script world, its message handler and the page scripts.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Registers the bridge's message handler in its own world and adds the view's scripts, top frame only.
void InstallBridge(WebKitUserContentManager* content, const ViewOptions& options, GtkNativeWindow* window);

// Stops delivering the view's bridge messages to `window`, which is going away.
void UninstallBridge(WebKitWebView* view, GtkNativeWindow* window);

}  // namespace shell::gtk
