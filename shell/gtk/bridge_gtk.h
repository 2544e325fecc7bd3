// The page bridge on WebKitGTK: the shim's script world, its message handler and the page scripts.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Registers the bridge's message handler in its own world and adds the view's scripts, top frame only.
void InstallBridge(WebKitUserContentManager* content, const ViewOptions& options, GtkNativeWindow* window);

// Adds `source`, run at document start, in `world` (the page's own world for none).
void AddUserScript(WebKitUserContentManager* content, const char* source, const char* world,
                   WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);

// Stops delivering the view's bridge messages to `window`, which is going away.
void UninstallBridge(WebKitWebView* view, GtkNativeWindow* window);

}  // namespace shell::gtk
