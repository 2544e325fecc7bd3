// The page's window.close(), heard whatever the engine's own rule: the engine lets a script close
// only a window whose history has one entry, so an application's "exit" button would work on its
// first page only.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Reports each window.close() of the view's top document to the window's delegate as
// CloseRequest::script, which decides; the engine's own rule still applies besides.
void HearScriptClose(WebKitUserContentManager* content, const ViewOptions& options, GtkNativeWindow* window);

}  // namespace shell::gtk
