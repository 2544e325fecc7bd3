#include "shell/gtk/loading_gtk.h"

#include <string>

namespace shell::gtk {
namespace {

// A progress bar is a tall trough by default; the load's line should not cover the page.
void MakeThin(GtkWidget* progress) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "progressbar trough, progressbar progress { min-height: 3px; }"
                                  "progressbar trough { background: transparent; border: none; }",
                                  -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(progress), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

LoadingIndicator::LoadingIndicator(GtkBox* column) {
  progress_ = gtk_progress_bar_new();
  MakeThin(progress_);
  gtk_box_pack_start(column, progress_, FALSE, FALSE, 0);

  notice_ = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(notice_), GTK_MESSAGE_INFO);
  notice_label_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(notice_label_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(notice_))), notice_label_);
  gtk_widget_show(notice_label_);
  gtk_box_pack_start(column, notice_, FALSE, FALSE, 0);
}

void LoadingIndicator::Show(const LoadingState& state) {
  gtk_widget_set_visible(progress_, state.active);
  // The engine starts its estimate at a tenth: a load that has only just begun shows a sliver.
  if (state.active) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), state.progress);
  if (!state.notice.empty()) gtk_label_set_text(GTK_LABEL(notice_label_), state.notice.c_str());
  gtk_widget_set_visible(notice_, !state.notice.empty());
}

}  // namespace shell::gtk
