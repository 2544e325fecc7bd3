#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/texts.h"
#include "shell/gtk/dialogs_gtk.h"
#include "shell/gtk/site_permissions_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

// Every stock entry of the engine's menus with a fixed label: the engine's own translations lack
// most of them (its Russian catalogue of 2.50 has 146 entries, none for "Cut", "Paste", "Copy
// Image Address"...), so a menu came out half English. Spelling guesses are the words themselves.
// "Copy Link with Highlight" has no stock action (WEBKIT_CONTEXT_MENU_ACTION_CUSTOM), and an
// entry made from its action does not run it, so it keeps the engine's label.
// The page's own controls ("Choose Files", "No file selected") are drawn by the page's process from
// the same catalogue, the text domain WebKitGTK-4.1 that the engine binds to the system's locale
// folder inside that process: the UI process cannot add entries to it.
constexpr std::pair<WebKitContextMenuAction, Text> kLabels[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, Text::menu_open_link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, Text::menu_open_link_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, Text::menu_download_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, Text::menu_copy_link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, Text::menu_open_image_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, Text::menu_save_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, Text::menu_copy_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, Text::menu_copy_image_address},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, Text::menu_open_frame_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, Text::menu_back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, Text::menu_forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, Text::menu_stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, Text::menu_reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, Text::menu_copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, Text::menu_cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, Text::menu_paste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, Text::menu_paste_as_plain_text},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, Text::menu_delete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, Text::menu_select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, Text::menu_input_methods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, Text::menu_unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, Text::menu_insert_emoji},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, Text::menu_no_guesses},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, Text::menu_ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, Text::menu_learn_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, Text::menu_ignore_grammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, Text::menu_font},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, Text::menu_bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, Text::menu_italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, Text::menu_underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, Text::menu_outline},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, Text::menu_open_video_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, Text::menu_open_audio_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, Text::menu_copy_video_address},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, Text::menu_copy_audio_address},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, Text::menu_media_controls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, Text::menu_media_loop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, Text::menu_video_fullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, Text::menu_media_play},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, Text::menu_media_pause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, Text::menu_media_mute},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, Text::menu_download_video},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, Text::menu_download_audio},
};

std::optional<Text> LabelOf(WebKitContextMenuAction action) {
  for (const auto& [a, text] : kLabels)
    if (a == action) return text;
  return std::nullopt;
}

// A stock entry with the shell's label. The engine sets an entry's sensitivity (Cut with nothing
// selected) and check state (Loop) on its action, which a new entry does not inherit.
WebKitContextMenuItem* Relabelled(WebKitContextMenuItem* item, WebKitContextMenuAction action, const char* label) {
  if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
    // A submenu belongs to one entry: its entries move to a new one (the Unicode marks).
    WebKitContextMenu* moved = webkit_context_menu_new();
    std::vector<WebKitContextMenuItem*> entries;
    for (GList* l = webkit_context_menu_get_items(submenu); l; l = l->next)
      entries.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(l->data)));
    for (auto* entry : entries) {
      webkit_context_menu_remove(submenu, entry);
      webkit_context_menu_append(moved, entry);
      g_object_unref(entry);
    }
    WebKitContextMenuItem* parent = webkit_context_menu_item_new_with_submenu(label, moved);  // takes a reference
    g_object_unref(moved);
    return parent;
  }
  WebKitContextMenuItem* fresh = webkit_context_menu_item_new_from_stock_action_with_label(action, label);
  GAction* old_action = webkit_context_menu_item_get_gaction(item);
  GAction* new_action = webkit_context_menu_item_get_gaction(fresh);
  if (old_action && G_IS_SIMPLE_ACTION(new_action)) {
    g_simple_action_set_enabled(G_SIMPLE_ACTION(new_action), g_action_get_enabled(old_action));
    GVariant* state = g_action_get_state(old_action);
    GVariant* fresh_state = g_action_get_state(new_action);
    if (state && fresh_state && g_variant_is_of_type(state, g_variant_get_type(fresh_state)))
      g_simple_action_set_state(G_SIMPLE_ACTION(new_action), state);
    if (state) g_variant_unref(state);
    if (fresh_state) g_variant_unref(fresh_state);
  }
  return fresh;
}

void Relabel(WebKitContextMenu* menu, Language language) {
  std::vector<std::pair<unsigned, WebKitContextMenuItem*>> found;
  unsigned position = 0;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (LabelOf(webkit_context_menu_item_get_stock_action(item))) found.emplace_back(position, item);
    else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) Relabel(submenu, language);
  }
  // Replaced in place, so the menu keeps its order; a stock entry keeps the engine's action.
  for (const auto& [at, item] : found) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const std::string text(Tr(*LabelOf(action), language));
    WebKitContextMenuItem* fresh = Relabelled(item, action, text.c_str());
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, fresh, static_cast<gint>(at));
  }
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  const Language language = window->options().text_language;
  Relabel(menu, language);
  AddSitePermissionsEntry(*window, menu, hit, language);
  return FALSE;
}

}  // namespace

void AttachMenuLabels(GtkNativeWindow& window) {
  g_signal_connect(window.view(), "context-menu", G_CALLBACK(&OnContextMenu), &window);
}

}  // namespace shell::gtk
