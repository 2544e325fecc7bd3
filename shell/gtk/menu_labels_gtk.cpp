#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/texts.h"
#include "shell/gtk/dialogs_gtk.h"

namespace shell::gtk {
namespace {

constexpr std::pair<WebKitContextMenuAction, Text> kLabels[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, Text::menu_back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, Text::menu_forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, Text::menu_stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, Text::menu_reload},
};

std::optional<Text> LabelOf(WebKitContextMenuAction action) {
  for (const auto& [a, text] : kLabels)
    if (a == action) return text;
  return std::nullopt;
}

// The engine labels its entries from its own translations, which are incomplete (a Russian menu
// showed "Back / Forward / Stop" beside "Обновить"); these four get the shell's texts.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  const Language language = static_cast<GtkNativeWindow*>(data)->options().text_language;
  std::vector<std::pair<unsigned, WebKitContextMenuItem*>> found;
  unsigned position = 0;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (LabelOf(webkit_context_menu_item_get_stock_action(item))) found.emplace_back(position, item);
  }
  // Replaced in place, so the menu keeps its order; a stock item keeps the engine's action and state.
  for (const auto& [at, item] : found) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const std::string text(Tr(*LabelOf(action), language));
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_stock_action_with_label(action, text.c_str()),
                               static_cast<gint>(at));
  }
  return FALSE;
}

}  // namespace

void AttachMenuLabels(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "context-menu", G_CALLBACK(&OnContextMenu), &window);
}

}  // namespace shell::gtk
