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

// The web context of the profile in `options` (a new reference). One context per profile folder,
// and one for all incognito views, is made on the first call and shared by every later view of that
// profile, so it may be called early to start the engine. The profile and cache folders are
// prepared first (PrepareFolder: made 0700 when new or open to others, checked writable); a folder
// that cannot be used is an error naming it.
Result<WebContextPtr> CreateWebContext(const ViewOptions& options);

// A new view in `context` with the construct-time settings of `options` (autoplay policy) and the
// settings of ConfigureView applied; a floating reference like any new widget.
WebKitWebView* CreateView(WebKitWebContext* context, WebKitUserContentManager* content, const ViewOptions& options);

// Applies the settings of `options` to a freshly created view.
void ConfigureView(WebKitWebView* view, const ViewOptions& options);

}  // namespace shell::gtk
