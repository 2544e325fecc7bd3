// The window's bars: one column above the view for questions and notices (a permission, the
// way back, low disk space), one floating over the view's bottom edge (downloads) and one
// floating over its top edge (how a load is going).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class BarArea {
 public:
  // Puts `view` below the top column and under the floating ones; returns the widget that holds
  // them all, for the window.
  GtkWidget* Wrap(GtkWidget* view);

  GtkBox* top() const { return top_; }
  GtkBox* bottom() const { return bottom_; }
  // Floats over the view's top edge and takes no clicks: for what only informs.
  GtkBox* over_top() const { return over_top_; }

 private:
  GtkBox* top_ = nullptr;
  GtkBox* bottom_ = nullptr;
  GtkBox* over_top_ = nullptr;
};

// Adds a bar with `text` and one button per label to `column`. A button press calls
// `on_answer` with the button's index and removes the bar; the bar is reachable by keyboard.
// Returns the bar, which its owner may remove earlier with gtk_widget_destroy.
GtkWidget* AddQuestionBar(GtkBox* column, std::string_view text, const std::vector<std::string>& buttons,
                          std::function<void(int)> on_answer);

// Adds a bar with `text` and no buttons to `column`: a notice that stays until its owner removes
// it with gtk_widget_destroy. Returns the bar.
GtkWidget* AddNoticeBar(GtkBox* column, std::string_view text);

}  // namespace shell::gtk
