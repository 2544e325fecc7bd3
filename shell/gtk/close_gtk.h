// Closing a window: the window manager's close, the page's window.close() and its beforeunload
// question go to the core; the core's verdicts come back as AskPageToClose and Destroy.
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Routes the close requests of `window`'s frame and view to its delegate, and shows the page's
// "leave this page?" question with the core's texts.
void RouteCloseRequests(GtkNativeWindow* window);

// Lets the page of `view` run its beforeunload handlers; if it agrees, the view emits "close".
void AskPageToClose(WebKitWebView* view);

// Replaces the page of `view` by an empty one; the commit of that one ("load-changed") tells that
// the page's pagehide and unload handlers have run.
void UnloadPage(WebKitWebView* view);

}  // namespace shell::gtk
