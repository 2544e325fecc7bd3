#include "shell/gtk/startup_trace_gtk.h"

#include "shell/core/startup_trace.h"

namespace shell::gtk {
namespace {

gboolean OnFirstMap(GtkWidget* window, GdkEvent*, gpointer) {
  TraceStartup("mapped");
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&OnFirstMap), nullptr);
  return FALSE;
}

// The view draws what the content process last sent; the first draw after the commit is the
// first frame that can hold the new page.
gboolean OnFirstDraw(GtkWidget* view, cairo_t*, gpointer) {
  TraceStartup("first-paint");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnFirstDraw), nullptr);
  return FALSE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  TraceStartup("committed");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnLoadChanged), nullptr);
  g_signal_connect_after(view, "draw", G_CALLBACK(&OnFirstDraw), nullptr);
}

}  // namespace

void TraceWindowStartup(GtkWidget* window, WebKitWebView* view) {
  if (!StartupTraceOn()) return;
  g_signal_connect(window, "map-event", G_CALLBACK(&OnFirstMap), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&OnLoadChanged), nullptr);
}

}  // namespace shell::gtk
