// Tells a view's delegate what the system says of the network.
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Reports whether the network can be reached, now and at each change, until `view` goes.
void ReportNetwork(WebKitWebView* view);

}  // namespace shell::gtk
