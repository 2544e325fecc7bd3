#include "shell/gtk/close_gtk.h"

#include <string>
#include <utility>

#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

enum Answer { kStay = 0, kLeave = 1 };

// The window manager's close button, and Close(), which sends the same event: the core decides,
// so the default handler, which would destroy the window at once, never runs.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->delegate()->OnCloseRequested(CloseRequest::user);
  return TRUE;
}

// Emitted for the page's window.close() and, after webkit_web_view_try_close, once the page's
// beforeunload handlers (and the user, if they asked) let it go. The engine itself never closes
// the view; its owner must.
void OnViewClose(WebKitWebView*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->delegate()->OnCloseRequested(CloseRequest::page);
}

// One question on the screen; lives as long as its GTK dialog.
struct Question {
  WebKitScriptDialog* engine_dialog;  // a reference, answered once
  GtkWidget* window;                  // weak: null once the shell's window is gone
  ViewDelegate* delegate;
};

void OnQuestionAnswered(GtkDialog* dialog, int response, gpointer data) {
  auto* q = static_cast<Question*>(data);
  const bool leave = response == kLeave;
  WebKitScriptDialog* engine_dialog = std::exchange(q->engine_dialog, nullptr);
  // Only a window that still stands has a delegate to tell.
  ViewDelegate* delegate = q->window ? q->delegate : nullptr;
  // The dialog goes first: the answer may close the window, which takes its dialogs with it.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (delegate) delegate->OnLeavePageAnswered(leave);
  if (engine_dialog) {
    webkit_script_dialog_confirm_set_confirmed(engine_dialog, leave);
    webkit_script_dialog_close(engine_dialog);
    webkit_script_dialog_unref(engine_dialog);
  }
}

void FreeQuestion(gpointer data, GClosure*) {
  auto* q = static_cast<Question*>(data);
  if (q->window) g_object_remove_weak_pointer(G_OBJECT(q->window), reinterpret_cast<gpointer*>(&q->window));
  // Destroyed unanswered (its window went first): the page is told to stay, as if dismissed.
  if (q->engine_dialog) {
    webkit_script_dialog_confirm_set_confirmed(q->engine_dialog, FALSE);
    webkit_script_dialog_close(q->engine_dialog);
    webkit_script_dialog_unref(q->engine_dialog);
  }
  delete q;
}

void ShowQuestion(GtkNativeWindow* self, WebKitScriptDialog* engine_dialog, const LeavePageQuestion& texts) {
  GtkWidget* window = self->widget();
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             std::string(texts.title).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", std::string(texts.message).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(texts.title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts.stay).c_str(), kStay);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts.leave).c_str(), kLeave);
  // Enter confirms what the user set out to do; Escape and the dialog's own close button stay.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kLeave);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), kLeave));

  auto* q = new Question{webkit_script_dialog_ref(engine_dialog), window, self->delegate()};
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&q->window));
  g_signal_connect_data(dialog, "response", G_CALLBACK(&OnQuestionAnswered), q, &FreeQuestion,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

// The engine's own question would be in its language and would know nothing of a close under way.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  auto* self = static_cast<GtkNativeWindow*>(data);
  auto question = self->delegate()->OnLeavePageAsked();
  if (!question) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  ShowQuestion(self, dialog, *question);
  return TRUE;
}

}  // namespace

void RouteCloseRequests(GtkNativeWindow* self) {
  g_signal_connect(self->widget(), "delete-event", G_CALLBACK(&OnDeleteEvent), self);
  g_signal_connect(self->view(), "close", G_CALLBACK(&OnViewClose), self);
  g_signal_connect(self->view(), "script-dialog", G_CALLBACK(&OnScriptDialog), self);
}

void AskPageToClose(WebKitWebView* view) { webkit_web_view_try_close(view); }

void UnloadPage(WebKitWebView* view) {
  // Destroying the view runs these handlers in the content process too, but after the shell may
  // have ended, which takes the content process and the page's last requests with it. A page kept
  // for the way back would get no unload at all: it must not be kept.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  webkit_web_view_load_uri(view, "about:blank");
}

}  // namespace shell::gtk
