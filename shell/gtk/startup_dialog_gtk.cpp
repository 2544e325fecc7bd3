#include "shell/gtk/startup_dialog_gtk.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

void ShowStartupFailure(const FatalNoticeTexts& texts) {
  // GTK belongs to the main thread. Some failures come before the backend initialised it, and
  // initialising it here is harmless when it already is; without a display there is nothing to do.
  if (getpid() != static_cast<pid_t>(syscall(SYS_gettid))) return;
  if (!gtk_init_check(nullptr, nullptr)) return;

  const std::string title_text(texts.title), close_text(texts.close), details_label(texts.details_label),
      details(texts.details);
  const std::string plain = std::string(texts.sentence) + "\n" + std::string(texts.advice);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             title_text.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", plain.c_str());
  // The technical words are for whoever helps the person; they can be selected and copied.
  GtkWidget* expander = gtk_expander_new(details_label.c_str());
  GtkWidget* detail = gtk_label_new(details.c_str());
  gtk_label_set_selectable(GTK_LABEL(detail), TRUE);
  gtk_label_set_line_wrap(GTK_LABEL(detail), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(detail), 60);
  gtk_label_set_xalign(GTK_LABEL(detail), 0);
  gtk_container_add(GTK_CONTAINER(expander), detail);
  gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), expander, FALSE,
                     FALSE, 0);
  gtk_widget_show_all(expander);
  gtk_dialog_add_button(GTK_DIALOG(dialog), close_text.c_str(), GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  // Without a parent the window manager would show an untitled window; the title names what failed.
  gtk_window_set_title(GTK_WINDOW(dialog), title_text.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));  // Close, Escape or the frame's close button
  gtk_widget_destroy(dialog);
  // Let the window manager see the dialog go before the process ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace shell::gtk
