// The browser's everyday keys and mouse buttons on GTK (keys_gtk.cpp), the find bar they open
// (find_bar_gtk.cpp) and the way back from another site (way_back_gtk.cpp).
#pragma once

#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

// Acts on the shell's keys and mouse buttons in `window`; every other input reaches the page.
void AttachKeys(GtkNativeWindow& window);

// The window's find bar, made on first use: shows it with the keyboard in its entry.
void OpenFindBar(GtkNativeWindow& window);
// Whether the find bar's entry has the keyboard.
bool FindBarHasFocus(GtkNativeWindow& window);
// Finds the next or previous match, or closes the bar and gives the keyboard back to the page.
void FindNext(GtkNativeWindow& window, bool backwards);
void CloseFindBar(GtkNativeWindow& window);

// Offers a bar leading back to the service while the top page is on another site.
void AttachWayBack(GtkNativeWindow& window);

}  // namespace shell::gtk
