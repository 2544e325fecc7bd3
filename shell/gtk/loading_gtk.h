// How a load is going, shown over the top edge of the view: a thin progress line and, when the
// core says so, a line of text.
#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

class LoadingIndicator {
 public:
  // Builds the line and the notice, hidden, at the top of `column`.
  explicit LoadingIndicator(GtkBox* column);
  void Show(const LoadingState& state);

 private:
  GtkWidget* progress_;
  GtkWidget* notice_;
  GtkWidget* notice_label_;
};

}  // namespace shell::gtk
