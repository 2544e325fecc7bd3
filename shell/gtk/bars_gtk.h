// The window's bars: one column above the view for the core's bars (BarSlot) and the find bar,
// one floating over the view's bottom edge (downloads) and one floating over its top edge (how a
// load is going).
#pragma once

#include <map>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class BarArea {
 public:
  BarArea() = default;
  BarArea(const BarArea&) = delete;
  BarArea& operator=(const BarArea&) = delete;
  ~BarArea();

  // Puts `view` below the top column and under the floating ones; returns the widget that holds
  // them all, for the window.
  GtkWidget* Wrap(GtkWidget* view);

  // NativeWindow::ShowBar and RemoveBar: each bar a GtkInfoBar reachable by keyboard, in slot order.
  void Show(BarSlot slot, Bar bar);
  void Remove(BarSlot slot);

  GtkBox* top() const { return top_; }
  GtkBox* bottom() const { return bottom_; }
  // Floats over the view's top edge and takes no clicks: for what only informs.
  GtkBox* over_top() const { return over_top_; }

 private:
  // Destroys `bar`, giving the keyboard back to the view if the bar had it.
  void Drop(GtkWidget* bar);

  GtkWidget* view_ = nullptr;  // weak: cleared when the view goes
  GtkBox* top_ = nullptr;
  GtkBox* bottom_ = nullptr;
  GtkBox* over_top_ = nullptr;
  std::map<BarSlot, GtkWidget*> bars_;  // weak: each cleared when its bar goes with the window
};

}  // namespace shell::gtk
