// The view's content process: reports its end and its stalls, ends it on request and asks the
// person what to do about an unresponsive page.
#pragma once

#include <functional>
#include <string_view>

#include "shell/core/load_failure.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// How the engine's reason for a lost web process reads in the core's terms.
ProcessExit TranslateTermination(WebKitWebProcessTerminationReason reason);

class PageProcessWatch {
 public:
  // Connects to `window`'s view; the handlers go with the window's (by the window as their data).
  static void Attach(GtkNativeWindow& window);

  // Puts the question above the view with "wait" focused: keys typed into a frozen page go nowhere.
  void Offer(GtkBox* column, std::string_view text, std::string_view wait, std::string_view reload,
             std::function<void(bool)> answer);
  void Withdraw();

 private:
  static void OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer window);
  static void OnResponsiveness(GObject* view, GParamSpec*, gpointer window);

  GtkWidget* bar_ = nullptr;  // weak: the bar removes itself when answered
};

}  // namespace shell::gtk
