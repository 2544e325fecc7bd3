#include "shell/gtk/new_window_gtk.h"

#include "shell/core/link_policy.h"

namespace shell::gtk {
namespace {

constexpr char kInputCount[] = "veltarin-input-count";

// Each press of a button or key in the view is a user action of its own: requests the engine
// calls user gestures are numbered by the last one, so that one action opens one window.
gboolean CountInput(GtkWidget* view, GdkEvent*, gpointer) {
  const auto count = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), kInputCount));
  g_object_set_data(G_OBJECT(view), kInputCount, GSIZE_TO_POINTER(count + 1));
  return FALSE;
}

// Asks the core about one request. The engine tells window features only to a view it has
// already created, and we never create one, so the core gets none; it tells whether a user
// gesture is behind the request, and names no requesting frame, but its Referer does when the
// document sent one.
void Deliver(WebKitWebView* view, WebKitNavigationAction* action, ViewDelegate* delegate) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto url = ParseUrl(uri ? uri : "");
  if (!url) return;  // an address we cannot read is simply not opened
  NewWindowFeatures features;
  if (webkit_navigation_action_is_user_gesture(action))
    features.activation = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), kInputCount));
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (auto from = ParseUrl(referer ? referer : "")) features.requester_origin = from->Origin();
  (void)delegate->OnNewWindowRequested(*url, features);
}

// A link with a target that names no frame: asked before the engine would create a view.
// Ignoring the decision means "create" is not emitted for it, so it is delivered once.
// A navigation to a mail or phone address would fail in the view, silently: it is handed over as
// a new window's address is, and the page stays. Every other navigation stays unfiltered.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer delegate) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = ParseUrl(uri ? uri : "");
    if (!url || !IsSystemHandoff(*url)) return FALSE;
  }
  Deliver(view, action, static_cast<ViewDelegate*>(delegate));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open and the context menu's "open link in new window". No view is returned, whatever
// the verdict: the shell has one window.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer delegate) {
  Deliver(view, action, static_cast<ViewDelegate*>(delegate));
  return nullptr;
}

}  // namespace

void RouteNewWindowRequests(WebKitWebView* view, ViewDelegate* delegate) {
  // Pop-ups without a user gesture would otherwise be dropped by the engine before they reach us.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&OnDecidePolicy), delegate);
  g_signal_connect(view, "create", G_CALLBACK(&OnCreate), delegate);
  g_signal_connect(view, "button-press-event", G_CALLBACK(&CountInput), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(&CountInput), nullptr);
}

}  // namespace shell::gtk
