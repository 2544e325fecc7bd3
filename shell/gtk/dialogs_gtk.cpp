#include "shell/gtk/dialogs_gtk.h"

#include <memory>

#include "shell/core/dialogs.h"
#include "shell/core/texts.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

using ScriptDialogRef = std::shared_ptr<WebKitScriptDialog>;

// Held until the dialog goes; closing it lets the page's script go on, with the engine's defaults
// (false, null) for anything not set.
ScriptDialogRef Hold(WebKitScriptDialog* dialog) {
  return ScriptDialogRef(webkit_script_dialog_ref(dialog), [](WebKitScriptDialog* d) {
    webkit_script_dialog_close(d);
    webkit_script_dialog_unref(d);
  });
}

// The engine's own dialogs are titled "JavaScript - <address>" with buttons in the engine's
// language; these take the page's host and the shell's texts.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  auto& window = *static_cast<GtkNativeWindow*>(data);
  const Language language = window.options().text_language;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);

  // The leave-page question (WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) belongs to the close
  // path (close_gtk.cpp), which knows whether a close is under way.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;

  GtkDialog* dialog = NewPageDialog(window);
  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  gtk_box_set_spacing(GTK_BOX(content), 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(script));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_selectable(GTK_LABEL(message), TRUE);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);

  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(dialog, std::string(Tr(Text::dialog_cancel, language)).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(dialog, std::string(Tr(Text::dialog_ok, language)).c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  gtk_widget_show_all(content);
  // The message is selectable, which would otherwise take the focus and select all its text.
  gtk_widget_grab_focus(entry ? entry : gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK));

  const PageWait question = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? PageWait::alert
                            : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? PageWait::confirm
                                                                   : PageWait::prompt;
  ShowDialog(dialog, [held = Hold(script), type, entry, waiting = window.PageWaits(question)](int response) {
    const bool ok = response == GTK_RESPONSE_OK;
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(held.get(), ok);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
      webkit_script_dialog_prompt_set_text(held.get(), gtk_entry_get_text(GTK_ENTRY(entry)));
  });
  return TRUE;
}

}  // namespace

GtkDialog* NewPageDialog(GtkNativeWindow& window) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(window.view()));
  const char* uri = webkit_web_view_get_uri(window.view());
  const std::string title = DialogTitle(uri ? uri : "", window.Title());
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (GTK_IS_WINDOW(top)) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(top));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  return GTK_DIALOG(dialog);
}

void ShowDialog(GtkDialog* dialog, std::function<void(int response)> on_response) {
  // Owned by the signal; freed with the dialog, whether it was answered or destroyed with its window.
  auto* callback = new std::function<void(int)>(std::move(on_response));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto* answer = static_cast<std::function<void(int)>*>(data);
        if (*answer) {
          // Once only: destroying the dialog may emit another response.
          auto once = std::move(*answer);
          *answer = nullptr;
          once(response);
        }
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

void AttachScriptDialogs(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "script-dialog", G_CALLBACK(&OnScriptDialog), &window);
}

}  // namespace shell::gtk
