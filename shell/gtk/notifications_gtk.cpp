#include <string>

#include "shell/core/fatal.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

// One page notification on the desktop, from the Notify call until the server or the page closes it.
struct Shown {
  WebKitNotification* notification = nullptr;  // a reference held
  GtkWidget* view = nullptr;                   // weak: cleared when the view goes
  GDBusConnection* bus = nullptr;              // a reference held
  guint32 id = 0;                              // the server's, once it has answered
  bool pending = true;                         // Notify sent, no answer yet
  bool closed = false;                         // withdrawn by the page meanwhile
  guint subscriptions[2] = {0, 0};
  gulong closed_handler = 0;
};

void Release(Shown* shown) {
  for (guint subscription : shown->subscriptions)
    if (subscription) g_dbus_connection_signal_unsubscribe(shown->bus, subscription);
  g_signal_handler_disconnect(shown->notification, shown->closed_handler);
  if (shown->view) g_object_remove_weak_pointer(G_OBJECT(shown->view), reinterpret_cast<gpointer*>(&shown->view));
  g_object_unref(shown->notification);
  g_object_unref(shown->bus);
  delete shown;
}

void Withdraw(const Shown& shown) {
  g_dbus_connection_call(shown.bus, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", shown.id),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void OnNotified(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  shown->pending = false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    WriteStderrLine(std::string("notifications: the desktop did not show one (") + error->message + ")");
    g_error_free(error);
    Release(shown);
    return;
  }
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) g_variant_get(reply, "(u)", &shown->id);
  g_variant_unref(reply);
  if (shown->closed || shown->id == 0) {
    if (shown->id) Withdraw(*shown);
    Release(shown);
  }
}

// The server's signals are for every client: only this notification's id counts. "default" is
// the action of a click on the notification itself.
void OnServerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* params,
                    gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  if (shown->id == 0) return;
  guint32 id = 0;
  if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    if (id != shown->id || g_strcmp0(action, "default") != 0) return;
    if (shown->view) {
      GtkWidget* top = gtk_widget_get_toplevel(shown->view);
      if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
    }
    webkit_notification_clicked(shown->notification);
  } else if (g_strcmp0(name, "NotificationClosed") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    if (id == shown->id) Release(shown);
  }
}

void OnWithdrawn(WebKitNotification*, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  if (shown->pending) {
    shown->closed = true;  // withdrawn once the server has told its id
    return;
  }
  Withdraw(*shown);
  Release(shown);
}

// The engine would show granted notifications itself, but it gives the notification server only
// a moment to answer its first call (GetCapabilities; WebKitGTK 2.50) and drops the notification
// when the answer is late, as on a busy machine. The shell sends them with the bus's usual timeout.
gboolean OnShowNotification(WebKitWebView* view, WebKitNotification* notification, gpointer window) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    WriteStderrLine(std::string("notifications: no session bus (") + error->message + ")");
    g_error_free(error);
    return FALSE;
  }
  auto* shown = new Shown;
  shown->notification = WEBKIT_NOTIFICATION(g_object_ref(notification));
  shown->view = GTK_WIDGET(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shown->view));
  shown->bus = bus;
  const char* signals[] = {"ActionInvoked", "NotificationClosed"};
  for (int i = 0; i < 2; ++i)
    shown->subscriptions[i] = g_dbus_connection_signal_subscribe(bus, kService, kService, signals[i], kPath, nullptr,
                                                                 G_DBUS_SIGNAL_FLAGS_NONE, &OnServerSignal, shown, nullptr);
  shown->closed_handler = g_signal_connect(notification, "closed", G_CALLBACK(&OnWithdrawn), shown);

  // Signed with the product's name, its icon in the theme and its desktop entry, by which the desktop
  // groups the notifications under the application and applies the user's settings for it.
  const ViewOptions& options = static_cast<GtkNativeWindow*>(window)->options();
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options.app_id.c_str()));
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // "default" is a click on the notification itself; servers need not show its label.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", title ? title : "");
  g_dbus_connection_call(bus, kService, kPath, kService, "Notify",
                         g_variant_new("(susssasa{sv}i)", options.app_name.c_str(), 0u, options.app_id.c_str(),
                                       title ? title : "", body ? body : "", &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &OnNotified, shown);
  return TRUE;
}

}  // namespace

void AttachNotifications(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "show-notification", G_CALLBACK(&OnShowNotification), &window);
}

}  // namespace shell::gtk
