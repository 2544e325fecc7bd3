// The local asset origin as a custom URI scheme of a WebKit view.
#pragma once

#include <string>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Serves `scheme` in `context` from the delegate attached to the requesting
// view; secure and CORS-enabled, so an https page may load from it.
void RegisterAssetScheme(WebKitWebContext* context, const std::string& scheme);

// Requests from `view` go to `delegate` until detached; a detached view gets "not found".
void AttachAssetDelegate(WebKitWebView* view, ViewDelegate* delegate);
void DetachAssetDelegate(WebKitWebView* view);

}  // namespace shell::gtk
