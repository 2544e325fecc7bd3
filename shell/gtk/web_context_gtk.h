// The engine environment of a view: web context, profile storage and view settings.
#pragma once

#include <memory>
#include <string>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using WebContextPtr = std::unique_ptr<WebKitWebContext, GObjectUnref>;

// Creates `path` and its missing parents with user-only permissions, then checks that it is a
// folder this process can write; `what` names it in the error. An existing folder is used as it is:
// never re-permissioned, emptied or replaced, and no other folder is tried.
Result<void> PrepareFolder(const std::string& path, const char* what);

// The web context of the profile in `options` (a new reference). One context per profile folder,
// and one for all incognito views, is made on the first call and shared by every later view of that
// profile, so it may be called early to start the engine. The profile and cache folders are
// created (0700) and checked writable first; a folder that cannot be used is an error naming it.
Result<WebContextPtr> CreateWebContext(const ViewOptions& options);

// A new view in `context` with the construct-time settings of `options` (autoplay policy) and the
// settings of ConfigureView applied; a floating reference like any new widget.
WebKitWebView* CreateView(WebKitWebContext* context, WebKitUserContentManager* content, const ViewOptions& options);

// Applies the settings of `options` to a freshly created view.
void ConfigureView(WebKitWebView* view, const ViewOptions& options);

}  // namespace shell::gtk
