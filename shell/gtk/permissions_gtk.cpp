#include "shell/gtk/permissions_gtk.h"

#include <memory>

#include "shell/gtk/view_delegate_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

// The kinds an engine request stands for. Screen capture, pointer lock, media keys, device
// lists, storage access and the rest are kinds the shell does not know: none, and refused.
std::vector<PermissionKind> KindsOf(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::geolocation};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::clipboard_read};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {};
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(PermissionKind::camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(PermissionKind::microphone);
    return kinds;
  }
  return {};
}

using RequestRef = std::shared_ptr<WebKitPermissionRequest>;

// The engine tells no requesting frame or origin with a request, so the page is the view's top
// document. Facts of WebKitGTK 2.50 that make this sound: requests of cross-origin frames
// (notifications, geolocation, camera and microphone, clipboard) never reach this signal, as
// the engine refuses them itself; and Notification.requestPermission() without a user gesture
// is answered "denied" by the engine without a request.
gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  ViewDelegate* delegate = DelegateOf(view);
  if (!delegate) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  // Answered now or later; a request released unanswered is refused by the engine.
  RequestRef held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), [](WebKitPermissionRequest* r) { g_object_unref(r); });
  delegate->OnPermissionRequested(PermissionRequest{uri ? uri : "", true, KindsOf(request)}, [held](bool allowed) {
    if (allowed) webkit_permission_request_allow(held.get());
    else webkit_permission_request_deny(held.get());
  });
  return TRUE;
}

// The engine names the top document's origin here even when a cross-origin frame queries
// (WebKitGTK 2.50), so a frame is told the top page's state; its requests are refused regardless.
// The engine hands "denied" on to the page as "prompt" (and Notification.permission as "default"),
// so a page learns of a refusal only by asking.
gboolean OnQueryPermissionState(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer) {
  ViewDelegate* delegate = DelegateOf(view);
  if (!delegate) return FALSE;
  gchar* origin = webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
  const PermissionState state = delegate->OnPermissionQueried(origin ? origin : "", webkit_permission_state_query_get_name(query));
  g_free(origin);
  webkit_permission_state_query_finish(query, state == PermissionState::granted  ? WEBKIT_PERMISSION_STATE_GRANTED
                                              : state == PermissionState::denied ? WEBKIT_PERMISSION_STATE_DENIED
                                                                                 : WEBKIT_PERMISSION_STATE_PROMPT);
  return TRUE;
}

GList* ToOrigins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& origin : origins)
    if (WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(origin.c_str())) list = g_list_prepend(list, o);
  return list;
}

// Emitted before each new web process starts: pages that check Notification.permission before
// asking find the remembered answer, and no request is made for a remembered origin.
void OnInitializeNotificationPermissions(WebKitWebContext* context, gpointer view) {
  ViewDelegate* delegate = DelegateOf(WEBKIT_WEB_VIEW(view));
  if (!delegate) return;
  const NotificationOrigins remembered = delegate->RememberedNotifications();
  GList* allowed = ToOrigins(remembered.allowed);
  GList* denied = ToOrigins(remembered.denied);
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

void AttachPermissions(GtkNativeWindow& window, WebKitWebContext* context) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "permission-request", G_CALLBACK(&OnPermissionRequest), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(&OnQueryPermissionState), nullptr);
  AttachNotifications(window);
  // The context is shared by the profile's views and outlives this one: the handler goes with the view.
  g_signal_connect_object(context, "initialize-notification-permissions",
                          G_CALLBACK(&OnInitializeNotificationPermissions), view, static_cast<GConnectFlags>(0));
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer shared) {
                     g_signal_handlers_disconnect_by_data(shared, gone);
                   }),
                   context);
}

}  // namespace shell::gtk
