/*
 * Answers the view's "authenticate" signal with a sign-in dialog in the shell's language. The
 * handler builds the form on a page dialog and returns while the question is still open; the
 * request stays alive through a counted reference captured by the dialog's response callback. That
 * callback ends the request in one of two ways, by cancelling it or by handing it a credential
 * built from the entries. The two certificate schemes are turned away before any widget is made.
 */
#include <memory>
#include <string>

#include "shell/core/dialogs.h"
#include "shell/core/texts.h"
#include "shell/gtk/dialogs_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

using AuthRef = std::shared_ptr<WebKitAuthenticationRequest>;

// Puts the label in column 0 and the field in column 1 of `row`, and returns `field` so that the
// caller can create, place and keep an entry in one expression. The label text goes through a
// std::string because a string_view need not end in a null byte.
GtkWidget* AddField(GtkGrid* grid, int row, std::string_view label, GtkWidget* field) {
  GtkWidget* name = gtk_label_new(std::string(label).c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_mnemonic_widget(GTK_LABEL(name), field);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_grid_attach(grid, name, 0, row, 1, 1);
  gtk_grid_attach(grid, field, 1, row, 1, 1);
  return field;
}

// The engine's own sign-in dialog is in English. Certificate and PIN requests are left to it.
gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  const WebKitAuthenticationScheme scheme = webkit_authentication_request_get_scheme(request);
  if (scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED ||
      scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED)
    return FALSE;
  auto& window = *static_cast<GtkNativeWindow*>(data);
  const Language language = window.options().text_language;
  const char* host = webkit_authentication_request_get_host(request);
  const char* realm = webkit_authentication_request_get_realm(request);

  GtkDialog* dialog = NewPageDialog(window);
  // Titled with the host that asks, which may be another than the page's (a proxy, a frame).
  if (host && *host) gtk_window_set_title(GTK_WINDOW(dialog), host);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  // Host and realm may each be null, and become empty strings here.
  const std::string text = SignInMessage(host ? host : "", realm ? realm : "",
                                         webkit_authentication_request_is_for_proxy(request), language);
  GtkWidget* message = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 50);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  // The message spans both columns of row 0; the fields take rows 1 and 2, and the check box, when
  // there is one, row 3.
  gtk_grid_attach(GTK_GRID(grid), message, 0, 0, 2, 1);

  GtkWidget* user = AddField(GTK_GRID(grid), 1, Tr(Text::auth_user, language), gtk_entry_new());
  GtkWidget* password = AddField(GTK_GRID(grid), 2, Tr(Text::auth_password, language), gtk_entry_new());
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
  // Enter in either entry gives the default response, which is set to OK below once the buttons
  // exist.
  gtk_entry_set_activates_default(GTK_ENTRY(user), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(password), TRUE);
  // Only the user name is taken over from the proposed credential; the password stays empty for
  // the user to type. The credential belongs to the caller, so it is freed here, after the entry
  // has copied the name.
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    if (const char* name = webkit_credential_get_username(proposed)) gtk_entry_set_text(GTK_ENTRY(user), name);
    webkit_credential_free(proposed);
  }
  // Offered only where the engine can keep credentials (not in an incognito profile).
  GtkWidget* remember = nullptr;
  if (webkit_authentication_request_can_save_credentials(request)) {
    remember = gtk_check_button_new_with_label(std::string(Tr(Text::auth_remember, language)).c_str());
    gtk_grid_attach(GTK_GRID(grid), remember, 1, 3, 1, 1);
  }
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(dialog)), grid, TRUE, TRUE, 0);
  gtk_dialog_add_button(dialog, std::string(Tr(Text::dialog_cancel, language)).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(dialog, std::string(Tr(Text::auth_sign_in, language)).c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  gtk_widget_show_all(grid);
  // Focus goes to the first thing still to be typed: with "admin" filled in, the length is 5 and
  // the password gets it; with an empty name it is 0 and the user entry does.
  gtk_widget_grab_focus(gtk_entry_get_text_length(GTK_ENTRY(user)) ? password : user);

  // Released unanswered, the request is cancelled by the engine and the page gets its 401.
  AuthRef held(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)),
               [](WebKitAuthenticationRequest* r) { g_object_unref(r); });
  // The entries and the check box are captured as plain pointers, so this callback has to run
  // while the dialog's widgets still exist. `waiting` is not read: capturing it keeps it for as
  // long as the callback lives.
  ShowDialog(dialog, [held, user, password, remember,
                      waiting = window.PageWaits(PageWait::authentication)](int response) {
    if (response != GTK_RESPONSE_OK) {
      webkit_authentication_request_cancel(held.get());
      return;
    }
    // Kept by the engine beyond this run only when the user ticked "Remember".
    const bool keep = remember && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(remember));
    // `remember` is null when the box was not offered, which leaves `keep` false and the
    // credential kept for the session only.
    WebKitCredential* credential =
        webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(user)), gtk_entry_get_text(GTK_ENTRY(password)),
                              keep ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT : WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(held.get(), credential);
    webkit_credential_free(credential);
  });
  // TRUE tells the engine that the request is taken and will be answered later; FALSE would bring
  // up its own dialog as well.
  return TRUE;
}

}  // namespace

// The window's address is the handler's data, so the window has to outlive this connection.
void AttachSignIn(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "authenticate", G_CALLBACK(&OnAuthenticate), &window);
}

}  // namespace shell::gtk
