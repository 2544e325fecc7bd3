#include "shell/gtk/network_gtk.h"

#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

NetworkWatch::NetworkWatch(GtkNativeWindow& window)
    : window_(window),
      // GIO's own monitor (netlink, or NetworkManager's where it runs); it lives as long as the process.
      monitor_(g_network_monitor_get_default()),
      available_(g_network_monitor_get_network_available(monitor_)) {
  g_signal_connect(monitor_, "network-changed", G_CALLBACK(&NetworkWatch::OnChanged), this);
}

NetworkWatch::~NetworkWatch() { g_signal_handlers_disconnect_by_data(monitor_, this); }

void NetworkWatch::OnChanged(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<NetworkWatch*>(data);
  // The monitor speaks of every change of route; only a way back to the network is news.
  const bool came_back = available && !self->available_;
  self->available_ = available;
  if (came_back && self->window_.view()) self->window_.delegate()->OnNetworkAvailable();
}

}  // namespace shell::gtk
