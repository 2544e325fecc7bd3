#include "shell/gtk/page_process_gtk.h"

#include "shell/gtk/view_delegate_gtk.h"

namespace shell::gtk {

ProcessExit TranslateTermination(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return ProcessExit::crashed;  // a kill from outside reads the same
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return ProcessExit::out_of_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return ProcessExit::ended_on_request;
  }
  return ProcessExit::other;
}

void ReportPageProcess(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer) {
                     if (ViewDelegate* delegate = DelegateOf(v)) delegate->OnContentProcessGone(TranslateTermination(reason));
                   }),
                   nullptr);
  // The engine sets this after a few seconds without an answer to input or to its own checks.
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                     auto* v = WEBKIT_WEB_VIEW(object);
                     if (ViewDelegate* delegate = DelegateOf(v))
                       delegate->OnResponsivenessChanged(webkit_web_view_get_is_web_process_responsive(v));
                   }),
                   nullptr);
}

}  // namespace shell::gtk
