#include "shell/gtk/bars_gtk.h"

#include <memory>

namespace shell::gtk {

GtkWidget* BarArea::Wrap(GtkWidget* view) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  top_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(top_), FALSE, FALSE, 0);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  bottom_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(bottom_), GTK_ALIGN_END);
  gtk_widget_set_halign(GTK_WIDGET(bottom_), GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(bottom_));
  // Empty columns take no room and no clicks from the page below.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), GTK_WIDGET(bottom_), TRUE);
  over_top_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(over_top_), GTK_ALIGN_START);
  gtk_widget_set_halign(GTK_WIDGET(over_top_), GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(over_top_));
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), GTK_WIDGET(over_top_), TRUE);
  gtk_box_pack_start(GTK_BOX(content), overlay, TRUE, TRUE, 0);

  gtk_widget_show(GTK_WIDGET(top_));
  gtk_widget_show(GTK_WIDGET(bottom_));
  gtk_widget_show(GTK_WIDGET(over_top_));
  gtk_widget_show(overlay);
  gtk_widget_show(content);
  return content;
}

namespace {

// An info bar of `type` showing `text`, not yet in a column.
GtkWidget* NewBar(GtkMessageType type, std::string_view text) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  return bar;
}

}  // namespace

GtkWidget* AddQuestionBar(GtkBox* column, std::string_view text, const std::vector<std::string>& buttons,
                          std::function<void(int)> on_answer) {
  GtkWidget* bar = NewBar(GTK_MESSAGE_QUESTION, text);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    gtk_info_bar_add_button(GTK_INFO_BAR(bar), buttons[i].c_str(), static_cast<int>(i));

  // Owned by the bar's signal; freed with the bar.
  auto* answer = new std::function<void(int)>(std::move(on_answer));
  g_signal_connect_data(
      bar, "response",
      G_CALLBACK(+[](GtkInfoBar* self, int response, gpointer data) {
        if (response < 0) return;  // closed by other means, not an answer
        auto callback = *static_cast<std::function<void(int)>*>(data);
        gtk_widget_destroy(GTK_WIDGET(self));
        callback(response);
      }),
      answer, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      static_cast<GConnectFlags>(0));

  gtk_box_pack_start(column, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return bar;
}

GtkWidget* AddNoticeBar(GtkBox* column, std::string_view text) {
  GtkWidget* bar = NewBar(GTK_MESSAGE_WARNING, text);
  gtk_box_pack_start(column, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace shell::gtk
