#include "shell/gtk/web_context_gtk.h"

namespace shell::gtk {

Result<WebContextPtr> CreateWebContext(const ViewOptions& options) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (options.ephemeral) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
        options.profile_dir ? options.profile_dir->c_str() : nullptr, "base-cache-directory",
        options.cache_dir ? options.cache_dir->c_str() : nullptr, nullptr));
  }
  WebContextPtr context(webkit_web_context_new_with_website_data_manager(manager));
  g_object_unref(manager);
  return context;
}

void ConfigureView(WebKitWebView* view, const ViewOptions& options) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_enable_javascript(settings, !options.javascript_disabled);
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
}

}  // namespace shell::gtk
