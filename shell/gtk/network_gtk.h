// Tells a window's delegate when the system's network comes back.
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

class NetworkWatch {
 public:
  explicit NetworkWatch(GtkNativeWindow& window);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  static void OnChanged(GNetworkMonitor* monitor, gboolean available, gpointer self);

  GtkNativeWindow& window_;
  GNetworkMonitor* monitor_;
  bool available_;
};

}  // namespace shell::gtk
