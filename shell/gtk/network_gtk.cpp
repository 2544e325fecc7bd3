#include "shell/gtk/network_gtk.h"

#include "shell/gtk/view_delegate_gtk.h"

namespace shell::gtk {

void ReportNetwork(WebKitWebView* view) {
  // GIO's own monitor (netlink, or NetworkManager's where it runs); it lives as long as the process.
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (ViewDelegate* delegate = DelegateOf(view)) delegate->OnNetworkChanged(g_network_monitor_get_network_available(monitor));
  // Connected for as long as the view lives.
  g_signal_connect_object(monitor, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer v) {
                            if (ViewDelegate* delegate = DelegateOf(WEBKIT_WEB_VIEW(v))) delegate->OnNetworkChanged(available);
                          }),
                          view, static_cast<GConnectFlags>(0));
}

}  // namespace shell::gtk
