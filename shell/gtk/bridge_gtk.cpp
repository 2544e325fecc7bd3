#include "shell/gtk/bridge_gtk.h"

#include <memory>
#include <string>

#include "shell/core/bridge.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

// The engine's answer object for one message. Released unanswered, the engine settles the
// shim's promise with `undefined`, which the shim drops, so the page learns nothing.
class GtkBridgeReply final : public BridgeReply {
 public:
  GtkBridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  GtkBridgeReply(const GtkBridgeReply&) = delete;
  GtkBridgeReply& operator=(const GtkBridgeReply&) = delete;
  ~GtkBridgeReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void Send(std::string text) override {
    // The answer is JSON text with a flag in front: valid UTF-8 without NUL characters.
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  if (!window->view() || !jsc_value_is_string(value)) return TRUE;  // the shim only ever posts text
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string message(text ? text : "", size);
  g_bytes_unref(bytes);
  window->delegate()->OnBridgeMessage(message, window->CurrentUrl(),
                                      std::make_unique<GtkBridgeReply>(reply, jsc_value_get_context(value)));
  return TRUE;  // answered here, or on purpose not at all
}

}  // namespace

void AddUserScript(WebKitUserContentManager* content, const char* source, const char* world,
                   WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void InstallBridge(WebKitUserContentManager* content, const ViewOptions& options, GtkNativeWindow* window) {
  if (options.bridge_world.empty()) return;
  const std::string handler(kBridgeHandler);
  // Only the bridge's world can post to the handler; page code and iframes never see it. Its
  // posts return a promise the handler answers, which saves a script run per reply.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                         options.bridge_world.c_str());
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&OnMessage), window);
  // The shim goes first, so the page's call API finds it listening.
  for (const auto& source : options.bridge_scripts) AddUserScript(content, source.c_str(), options.bridge_world.c_str());
  for (const auto& source : options.page_scripts) AddUserScript(content, source.c_str(), nullptr);
}

void UninstallBridge(WebKitWebView* view, GtkNativeWindow* window) {
  if (!view) return;
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), window);
}

}  // namespace shell::gtk
