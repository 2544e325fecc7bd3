// Asks the user before the window closes, when the core has a question (a download still runs).
#pragma once

#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

// Connects the window's close request (the frame's close button, NativeWindow::Close) to the
// core: with a question, the window stays and a bar above the view asks it; "close" hands the
// answer back, and the core closes the window once it may.
void AskBeforeClosing(GtkNativeWindow& window);

}  // namespace shell::gtk
