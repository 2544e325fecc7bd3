// The dialogs a page opens through the engine, made by the shell in the user's language instead
// of the engine's own: one file each.
#pragma once

#include <functional>

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// alert, confirm and prompt (dialogs_gtk.cpp).
void AttachScriptDialogs(GtkNativeWindow& window);
// <input type="file"> (file_chooser_gtk.cpp).
void AttachFileChooser(GtkNativeWindow& window);
// HTTP authentication of a site or a proxy (sign_in_gtk.cpp).
void AttachSignIn(GtkNativeWindow& window);
// The context menu's navigation entries (menu_labels_gtk.cpp).
void AttachMenuLabels(GtkNativeWindow& window);

// A modal dialog of `window` titled for the view's current page, with no buttons yet.
GtkDialog* NewPageDialog(GtkNativeWindow& window);
// Shows `dialog` without waiting: the first response calls `on_response` once, then the dialog
// is destroyed. Whatever `on_response` holds is released with the dialog, answered or not.
void ShowDialog(GtkDialog* dialog, std::function<void(int response)> on_response);

}  // namespace shell::gtk
