// The browser's everyday keys and mouse buttons on GTK: the core's table, applied to the view.
#pragma once

#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

// Acts on the shell's keys, mouse buttons and wheel in `window`; every other input reaches the page.
void AttachKeys(GtkNativeWindow& window);

}  // namespace shell::gtk
