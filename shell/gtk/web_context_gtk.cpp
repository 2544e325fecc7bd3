#include "shell/gtk/web_context_gtk.h"

#include <map>
#include <string>
#include <vector>

#include "shell/core/spelling.h"
#include "shell/gtk/bridge_gtk.h"
#include "shell/gtk/page_sandbox_gtk.h"
#include "shell/gtk/profile_folder_gtk.h"
#include "shell/gtk/storage_hold_gtk.h"

namespace shell::gtk {
namespace {

WebKitWebsiteDataManager* CreateDataManager(const ViewOptions& options) {
  if (options.ephemeral) return webkit_website_data_manager_new_ephemeral();
  // Without a profile folder the engine keeps its data in its own default place.
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
      options.profile_dir ? options.profile_dir->c_str() : nullptr, "base-cache-directory",
      options.cache_dir ? options.cache_dir->c_str() : nullptr, nullptr));
  if (options.profile_dir) {
    // Cookies are kept in memory unless given a store; SQLite writes each change as it happens,
    // so a login survives even a killed process.
    const std::string cookies = *options.profile_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  return manager;
}

// The inspector is off through the settings; its menu entry is removed as well, in case a
// later engine adds it regardless.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> doomed;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
      doomed.push_back(item);
  }
  for (auto* item : doomed) webkit_context_menu_remove(menu, item);
  return FALSE;
}

// The page process's memory: the engine's default limit is the machine's memory up to 3 GB, and
// it starts giving caches back only at a third of that, so one application navigated all day
// kept the caches of pages long gone. From the conservative threshold on (of the engine's own
// count, which is below RSS) it gives unused caches back at its next poll. The strict one empties
// the back/forward cache as well, so it sits above what a page and the last pages behind it
// take: at 0.45 going back to a heavy page became a reload. No kill threshold: a killed page
// loses what the person typed. It polls every 30 s, the engine's default: each poll reads the whole
// memory map of the process on its main thread, and every 5 s that was most of what an idle window
// cost, for a peak over 150 heavy pages only 5 % lower.
WebKitMemoryPressureSettings* PageProcessPressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 800);  // MB
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.3);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.6);
  webkit_memory_pressure_settings_set_poll_interval(settings, 30);  // seconds
  return settings;
}

// The spelling languages a context has still to be given, kept on the context until then.
constexpr char kSpellingKey[] = "veltarin-spelling-languages";
constexpr char kSpellingHandler[] = "veltarinSpelling";

// The dictionaries stay in the UI process once loaded (over 5 MB for English alone), and a page
// that is only read never needs them: they are loaded when a text field first takes the focus,
// before anything can be typed into it. Every frame's fields count; the listener goes with the
// first one of a document.
constexpr char kSpellingScript[] = R"js((() => {
  const typed = (t) => t && (t.isContentEditable || t.localName === "textarea" ||
    (t.localName === "input" && (t.type === "text" || t.type === "search")));
  const focused = (e) => {
    if (!typed(e.composedPath()[0] || e.target)) return;
    removeEventListener("focusin", focused, true);
    window.webkit.messageHandlers.veltarinSpelling.postMessage("");
  };
  addEventListener("focusin", focused, true);
})();)js";

// Loading them holds the UI thread (about 150 ms for Russian and English), once per context. The
// engine needs the list before it checks anything, so checking is switched on after it.
void EnableSpelling(WebKitUserContentManager* content, gpointer /*message*/, gpointer data) {
  g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(&EnableSpelling), data);
  auto* context = WEBKIT_WEB_CONTEXT(data);
  const auto* languages = static_cast<const std::vector<std::string>*>(g_object_get_data(G_OBJECT(context), kSpellingKey));
  if (!languages) return;  // another view of the context has done it
  std::vector<const char*> names;
  for (const auto& l : *languages) names.push_back(l.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  g_object_set_data(G_OBJECT(context), kSpellingKey, nullptr);  // frees the list
}

// In the bridge's world, where the page can neither see nor fake the message.
void EnableSpellingAtFirstField(WebKitWebContext* context, WebKitUserContentManager* content, const ViewOptions& options) {
  const char* world = options.bridge_world.empty() ? nullptr : options.bridge_world.c_str();
  if (world) webkit_user_content_manager_register_script_message_handler_in_world(content, kSpellingHandler, world);
  else webkit_user_content_manager_register_script_message_handler(content, kSpellingHandler);
  // The context outlives every view: it is held until the process ends.
  g_signal_connect(content, (std::string("script-message-received::") + kSpellingHandler).c_str(),
                   G_CALLBACK(&EnableSpelling), context);
  AddUserScript(content, kSpellingScript, world, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

}  // namespace

Result<WebContextPtr> CreateWebContext(const ViewOptions& options) {
  // Every view of a profile shares one context: one network process and one data store, which
  // two contexts on the same folder would fight over. Held until the process ends.
  static auto* contexts = new std::map<std::string, WebKitWebContext*>();
  const std::string key = options.ephemeral ? std::string("\n") : options.profile_dir.value_or("");
  if (auto it = contexts->find(key); it != contexts->end())
    return WebContextPtr(WEBKIT_WEB_CONTEXT(g_object_ref(it->second)));

  if (!options.ephemeral) {
    if (options.profile_dir) {
      if (auto r = PrepareFolder(*options.profile_dir, "browser profile folder", "profile folder"); !r) return r.error();
      HoldOrRestoreWebStorage(*options.profile_dir);
    }
    if (options.cache_dir)
      if (auto r = PrepareFolder(*options.cache_dir, "browser cache folder", "cache folder"); !r) return r.error();
  }

  WebKitWebsiteDataManager* manager = CreateDataManager(options);
  if (options.proxy) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(options.proxy->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  WebKitMemoryPressureSettings* pressure = PageProcessPressure();
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                              "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  SandboxPages(context);

  if (!options.languages.empty()) {
    std::vector<const char*> languages;
    for (const auto& l : options.languages) languages.push_back(l.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, languages.data());
  }
  // Text fields are checked in the user's languages, from the first focus of one on (see
  // EnableSpelling).
  g_object_set_data_full(G_OBJECT(context), kSpellingKey, new std::vector<std::string>(SpellingLanguages(options.languages)),
                         [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });

  contexts->emplace(key, context);
  return WebContextPtr(WEBKIT_WEB_CONTEXT(g_object_ref(context)));
}

WebKitWebView* CreateView(WebKitWebContext* context, WebKitUserContentManager* content, const ViewOptions& options) {
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", options.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  EnableSpellingAtFirstField(context, content, options);
  ConfigureView(view, options);
  return view;
}

void ConfigureView(WebKitWebView* view, const ViewOptions& options) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_enable_javascript(settings, !options.javascript_disabled);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !options.autoplay_without_gesture);
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
  if (!options.devtools) g_signal_connect(view, "context-menu", G_CALLBACK(&OnContextMenu), nullptr);
  // No status bubble to switch off: WebKitGTK draws none; hovered links only raise a signal.
}

}  // namespace shell::gtk
