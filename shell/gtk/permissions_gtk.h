// Pages' permission requests on WebKitGTK: the core decides, a bar asks the user, and granted
// notifications reach the desktop.
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Connects the permission requests and state queries of `window`'s view to its delegate, hands
// the remembered notification answers to `context` for each new web process, and raises the
// window when one of its notifications is clicked.
void AttachPermissions(GtkNativeWindow& window, WebKitWebContext* context);

// Sends the view's granted notifications to the desktop's notification service and raises the
// window when one is clicked (notifications_gtk.cpp).
void AttachNotifications(GtkNativeWindow& window);

}  // namespace shell::gtk
