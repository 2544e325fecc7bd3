// The engine environment of a view: web context, profile storage and view settings.
#pragma once

#include <memory>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using WebContextPtr = std::unique_ptr<WebKitWebContext, GObjectUnref>;

// The web context for a view with `options`: persistent profile, or ephemeral for incognito.
Result<WebContextPtr> CreateWebContext(const ViewOptions& options);

// Applies the settings of `options` to a freshly created view.
void ConfigureView(WebKitWebView* view, const ViewOptions& options);

}  // namespace shell::gtk
