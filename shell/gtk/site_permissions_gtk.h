// The user's view of the remembered permission answers: an entry of the page's context menu that
// opens their list, each answer with a button that resets it.
#pragma once

#include "shell/core/texts.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Appends "Site permissions…" to `menu` when it is the page's own menu (not a link's, an image's,
// a text field's or a selection's); choosing it opens the list.
void AddSitePermissionsEntry(GtkNativeWindow& window, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                             Language language);

}  // namespace shell::gtk
