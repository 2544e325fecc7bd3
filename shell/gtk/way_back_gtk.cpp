#include <string>
#include <vector>

#include "shell/core/way_back.h"
#include "shell/gtk/keys_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kWayBackKey[] = "veltarin-way-back";

// The window's way back; held by its view.
struct WayBack {
  GtkNativeWindow* window;
  GtkWidget* bar = nullptr;  // cleared by GTK when the bar goes
  std::string text;

  void Drop() {
    if (bar) gtk_widget_destroy(bar);
    text.clear();
  }
  ~WayBack() {
    if (bar) g_object_remove_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&bar));
  }
};

// The history items behind the current page, the nearest first.
std::vector<WebKitBackForwardListItem*> BackItems(WebKitWebView* view) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
  std::vector<WebKitBackForwardListItem*> out;
  const guint length = webkit_back_forward_list_get_length(list);
  for (guint i = 1; i <= length; ++i) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, -static_cast<gint>(i));
    if (!item) break;
    out.push_back(item);
  }
  return out;
}

void GoBack(GtkNativeWindow& window) {
  WebKitWebView* view = window.view();
  if (!view) return;
  const std::string& service = window.options().url;
  const auto items = BackItems(view);
  std::vector<std::string> urls;
  for (auto* item : items) {
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    urls.emplace_back(uri ? uri : "");
  }
  const WayBackTarget target = FindWayBack(service, urls);
  if (target.steps) webkit_web_view_go_to_back_forward_list_item(view, items[static_cast<std::size_t>(*target.steps - 1)]);
  else webkit_web_view_load_uri(view, service.c_str());
}

// The address changes as a load starts, is redirected and commits, and with history and fragment
// steps within a page: each time the bar is made to match it.
void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* way = static_cast<WayBack*>(data);
  GtkNativeWindow& window = *way->window;
  const char* uri = webkit_web_view_get_uri(view);
  const auto offer = OfferWayBack(window.options().url, uri ? uri : "", ShellLanguage(window.options().language));
  if (!offer) return way->Drop();
  if (way->bar && way->text == offer->text) return;
  way->Drop();
  way->text = offer->text;
  way->bar = AddQuestionBar(window.bars().top(), offer->text, {offer->button}, [&window](int) { GoBack(window); });
  gtk_widget_set_name(way->bar, "way-back");
  g_object_add_weak_pointer(G_OBJECT(way->bar), reinterpret_cast<gpointer*>(&way->bar));
}

}  // namespace

void AttachWayBack(GtkNativeWindow& window) {
  auto* way = new WayBack{&window, nullptr, {}};
  g_object_set_data_full(G_OBJECT(window.view()), kWayBackKey, way, [](gpointer data) { delete static_cast<WayBack*>(data); });
  g_signal_connect(window.view(), "notify::uri", G_CALLBACK(&OnUriChanged), way);
  // The view may still report while it is torn down, after the window it would show the bar in.
  g_signal_connect(window.view(), "destroy", G_CALLBACK(+[](GtkWidget* view, gpointer data) {
                     g_signal_handlers_disconnect_by_data(view, data);
                   }),
                   way);
}

}  // namespace shell::gtk
