#include <memory>
#include <string>
#include <vector>

#include "shell/core/texts.h"
#include "shell/gtk/dialogs_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

using ChooserRef = std::shared_ptr<WebKitFileChooserRequest>;

// The engine's chooser is titled in English and offers only the page's filter. That filter can
// hide files the page accepts: the engine hands over MIME types only and drops extensions
// (accept=".pdf,image/*" arrives as "image/*" in WebKitGTK 2.50). Ours adds "All files".
gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto& window = *static_cast<GtkNativeWindow*>(data);
  const Language language = window.options().text_language;
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(window.view()));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      std::string(Tr(multiple ? Text::file_chooser_title_multiple : Text::file_chooser_title, language)).c_str(),
      GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
      std::string(Tr(Text::dialog_cancel, language)).c_str(), GTK_RESPONSE_CANCEL,
      std::string(Tr(Text::file_chooser_open, language)).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);

  // The engine's MIME types for the page's accept list; none when the page accepts anything.
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  if (types && *types) {
    GtkFileFilter* page = gtk_file_filter_new();
    gtk_file_filter_set_name(page, std::string(Tr(Text::file_chooser_page_files, language)).c_str());
    for (; *types; ++types) gtk_file_filter_add_mime_type(page, *types);
    gtk_file_chooser_add_filter(chooser, page);
  }
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, std::string(Tr(Text::file_chooser_all_files, language)).c_str());
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);

  // A request released unanswered is cancelled by the engine.
  ChooserRef held(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), [](WebKitFileChooserRequest* r) { g_object_unref(r); });
  ShowDialog(GTK_DIALOG(dialog), [held, chooser, waiting = window.PageWaits(PageWait::file_chooser)](int response) {
    if (response != GTK_RESPONSE_ACCEPT) {
      webkit_file_chooser_request_cancel(held.get());
      return;
    }
    std::vector<std::string> names;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) names.emplace_back(static_cast<const char*>(l->data));
    g_slist_free_full(files, g_free);
    std::vector<const gchar*> list;
    for (const auto& n : names) list.push_back(n.c_str());
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(held.get(), list.data());
  });
  return TRUE;
}

}  // namespace

void AttachFileChooser(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "run-file-chooser", G_CALLBACK(&OnRunFileChooser), &window);
}

}  // namespace shell::gtk
