// The download rows over the bottom edge of the view: one row per download, drawn from what the
// core's list says each row shows.
#pragma once

#include "shell/core/downloads.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Shows the rows of `list` in `column` for as long as the column lives, and hands the buttons'
// actions back: cancel to the list, open and show-in-folder to the desktop.
void ShowDownloadRows(GtkBox* column, DownloadList& list);

}  // namespace shell::gtk
