#include "shell/gtk/script_close_gtk.h"

#include <string>
#include <utility>

#include "shell/gtk/bridge_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kHandler[] = "veltarinClose";
constexpr char kEvent[] = "veltarin-window-close";

// In the page's world, top frame: window.close() also tells the bridge's world, then does what the
// engine does with it. Frames cannot reach the top document's events across origins.
constexpr char kPageScript[] = R"js((() => {
  const close = window.close;
  window.close = function () {
    document.dispatchEvent(new CustomEvent("@EVENT@"));
    return close.call(window);
  };
})();)js";

// In the bridge's world, which only the shell's scripts share: the one place that can post.
constexpr char kListenScript[] = R"js(document.addEventListener("@EVENT@", () => {
  window.webkit.messageHandlers.@HANDLER@.postMessage("");
});)js";

std::string Fill(std::string text) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"@EVENT@", kEvent}, {"@HANDLER@", kHandler}})
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

void OnMessage(WebKitUserContentManager*, gpointer /*message*/, gpointer window) {
  static_cast<GtkNativeWindow*>(window)->delegate()->OnCloseRequested(CloseRequest::script);
}

}  // namespace

void HearScriptClose(WebKitUserContentManager* content, const ViewOptions& options, GtkNativeWindow* window) {
  if (options.bridge_world.empty()) return;
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler,
                                                                        options.bridge_world.c_str());
  // Disconnected with the bridge's handlers, which share the window as their data.
  g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(), G_CALLBACK(&OnMessage),
                   window);
  AddUserScript(content, Fill(kListenScript).c_str(), options.bridge_world.c_str());
  AddUserScript(content, Fill(kPageScript).c_str(), nullptr);
}

}  // namespace shell::gtk
