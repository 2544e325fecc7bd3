// A notice in the window while the disk holding the profile is nearly full.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/disk_space.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class GtkNativeWindow;

// Keeps the notice of DiskSpaceWatch in the window's top column, looking at the disk every
// minute and again whenever the window gets the focus back (the user may have freed space).
class DiskSpaceBar {
 public:
  DiskSpaceBar(GtkNativeWindow& window, Backend& backend);
  ~DiskSpaceBar();
  DiskSpaceBar(const DiskSpaceBar&) = delete;
  DiskSpaceBar& operator=(const DiskSpaceBar&) = delete;

 private:
  void Show(std::optional<std::string_view> notice);
  static gboolean OnFocusIn(GtkWidget* widget, GdkEvent* event, gpointer self);

  GtkWidget* toplevel_ = nullptr;  // weak: cleared when the window goes
  GtkBox* column_ = nullptr;
  GtkWidget* bar_ = nullptr;       // weak
  std::string folder_;
  std::optional<DiskSpaceWatch> watch_;
};

}  // namespace shell::gtk
