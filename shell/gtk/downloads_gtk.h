// Takes over the downloads of a WebKitGTK view: where each file goes, its partial file, and
// reporting each download's course to the core's list for the window.
#pragma once

namespace shell::gtk {

class GtkNativeWindow;

// Connects `window`'s view so that every download it starts is kept by the shell (never the
// engine's default of writing into the download folder over an existing file) and reported to
// the window's download list, whose rows show at the bottom of the window.
void KeepDownloads(GtkNativeWindow& window);

}  // namespace shell::gtk
