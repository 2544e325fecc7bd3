// Keeps GTK and WebKitGTK version differences out of the backend's code.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Scripts evaluated in a named world need WebKitGTK 2.40 (webkit_web_view_evaluate_javascript).
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or newer is required"
#endif
