// The find bar in the window's top column, made on first use.
#pragma once

namespace shell::gtk {

class GtkNativeWindow;

// Shows the find bar with the keyboard in its entry.
void OpenFindBar(GtkNativeWindow& window);
// Whether the find bar's entry has the keyboard.
bool FindBarHasFocus(GtkNativeWindow& window);
// Finds the next or previous match.
void FindNext(GtkNativeWindow& window, bool backwards);
// Closes the bar and gives the keyboard back to the page.
void CloseFindBar(GtkNativeWindow& window);

}  // namespace shell::gtk
