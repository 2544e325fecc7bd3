// The core's delegate of a view, for every file that reports the view's signals: one place to
// find it, and null from the moment its window starts to go, so no report reaches a window that
// is being torn down.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

inline constexpr char kViewDelegateKey[] = "veltarin-view-delegate";

inline void SetViewDelegate(WebKitWebView* view, ViewDelegate* delegate) {
  g_object_set_data(G_OBJECT(view), kViewDelegateKey, delegate);
}

inline ViewDelegate* DelegateOf(WebKitWebView* view) {
  return static_cast<ViewDelegate*>(g_object_get_data(G_OBJECT(view), kViewDelegateKey));
}

}  // namespace shell::gtk
