// The loads of a WebKitGTK view as the core sees them, and the shell's own pages shown in it.
#pragma once

#include <string_view>

#include "shell/core/load_failure.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// The error of a failed load in the core's terms.
LoadError TranslateLoadError(GQuark domain, int code);
// What the engine held against a certificate, the gravest first.
CertificateProblem TranslateCertificateFlags(GTlsCertificateFlags flags);

// Reports the loads of the window's view to its delegate and keeps its own pages out of them.
class LoadWatch {
 public:
  // Connects to `window`'s view; the handlers go with the window's (by the window as their data).
  static void Attach(GtkNativeWindow& window);

  // Shows `html` as the page of `url` (load_alternate_html keeps `url` as the view's address).
  void ShowShellPage(WebKitWebView* view, std::string_view html, std::string_view url);

 private:
  // Where the shell's own page is: its load follows the end of the load it replaces.
  enum class Own { none, requested, loading };

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer window);
  static gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, gpointer window);
  static void OnProgress(GObject* view, GParamSpec*, gpointer window);

  Own own_ = Own::none;
};

}  // namespace shell::gtk
