#include "shell/gtk/startup_dialog_gtk.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

void ShowStartupFailure(std::string_view title, std::string_view message, std::string_view close) {
  // GTK belongs to the main thread. Some failures come before the backend initialised it, and
  // initialising it here is harmless when it already is; without a display there is nothing to do.
  if (getpid() != static_cast<pid_t>(syscall(SYS_gettid))) return;
  if (!gtk_init_check(nullptr, nullptr)) return;

  const std::string title_text(title), message_text(message), close_text(close);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             title_text.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message_text.c_str());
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
