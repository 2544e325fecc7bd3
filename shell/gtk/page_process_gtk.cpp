#include "shell/gtk/page_process_gtk.h"

#include <string>
#include <vector>

#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

ProcessExit TranslateTermination(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return ProcessExit::crashed;  // a kill from outside reads the same
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return ProcessExit::out_of_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return ProcessExit::ended_on_request;
  }
  return ProcessExit::other;
}

void PageProcessWatch::Attach(GtkNativeWindow& window) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageProcessWatch::OnTerminated), &window);
  // The engine sets this after a few seconds without an answer to input or to its own checks.
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(&PageProcessWatch::OnResponsiveness),
                   &window);
}

void PageProcessWatch::OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<GtkNativeWindow*>(data)->delegate()->OnContentProcessGone(TranslateTermination(reason));
}

void PageProcessWatch::OnResponsiveness(GObject* view, GParamSpec*, gpointer data) {
  const bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view));
  static_cast<GtkNativeWindow*>(data)->delegate()->OnResponsivenessChanged(responsive);
}

void PageProcessWatch::Offer(GtkBox* column, std::string_view text, std::string_view wait, std::string_view reload,
                             std::function<void(bool)> answer) {
  Withdraw();
  bar_ = AddQuestionBar(column, text, {std::string(wait), std::string(reload)},
                        [answer = std::move(answer)](int index) { answer(index == 1); });
  g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  // "Wait" has the focus: Enter pressed at the frozen page must not throw away what it holds.
  const std::string wait_label(wait);
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_info_bar_get_action_area(GTK_INFO_BAR(bar_))));
  for (GList* l = buttons; l; l = l->next) {
    const char* label = GTK_IS_BUTTON(l->data) ? gtk_button_get_label(GTK_BUTTON(l->data)) : nullptr;
    if (label && wait_label == label) gtk_widget_grab_focus(GTK_WIDGET(l->data));
  }
  g_list_free(buttons);
}

void PageProcessWatch::Withdraw() {
  if (!bar_) return;
  GtkWidget* bar = bar_;
  g_object_remove_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&bar_));
  bar_ = nullptr;
  gtk_widget_destroy(bar);
}

}  // namespace shell::gtk
