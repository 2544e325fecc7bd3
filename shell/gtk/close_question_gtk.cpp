/*
 * Holds back a window's close request while the core has a question, and puts that question in a
 * bar above the view. The answer arrives later through the bar's callback, which tells the
 * delegate only when closing was confirmed.
 */
#include "shell/gtk/close_question_gtk.h"

namespace shell::gtk {
namespace {

// Owned by the "delete-event" connection and freed with it.
struct Asker {
  GtkNativeWindow* window;
  GtkWidget* bar = nullptr;  // the question on screen, at most one
};

// "delete-event": returning TRUE keeps the window; FALSE lets GTK destroy it.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* asker = static_cast<Asker*>(data);
  auto question = asker->window->delegate()->QuestionBeforeClosing();
  if (!question) return FALSE;
  // A second close request while the bar is up keeps the window but adds no second bar.
  if (!asker->bar)
    asker->bar = AddQuestionBar(asker->window->bars().top(), question->text, {question->confirm, question->keep},
                                [asker](int answer) {
                                  // Cleared on either answer, so the next close request can ask
                                  // again.
                                  asker->bar = nullptr;
                                  if (answer == 0) asker->window->delegate()->OnCloseConfirmed();
                                });
  return TRUE;
}

}  // namespace

void AskBeforeClosing(GtkNativeWindow& window) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(window.view()));
  g_signal_connect_data(toplevel, "delete-event", G_CALLBACK(&OnDelete), new Asker{&window},
                        [](gpointer data, GClosure*) { delete static_cast<Asker*>(data); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell::gtk
