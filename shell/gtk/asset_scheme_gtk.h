// The local asset origin as a custom URI scheme of a WebKit view.
#pragma once

#include <string>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Serves `scheme` in `context` from the requesting view's delegate (a view without one gets "not
// found"); secure and CORS-enabled, so an https page may load from it.
void RegisterAssetScheme(WebKitWebContext* context, const std::string& scheme);

}  // namespace shell::gtk
