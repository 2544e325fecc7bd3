// The browser's everyday keys and mouse buttons on GTK: the core's table, applied to the view.
#pragma once

namespace shell::gtk {

class GtkNativeWindow;

// Acts on the shell's keys, mouse buttons and wheel in `window`; every other input reaches the page.
void AttachKeys(GtkNativeWindow& window);

}  // namespace shell::gtk
