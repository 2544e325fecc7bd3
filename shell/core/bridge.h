// The page bridge: request decoding, the access check and replies, and the scripts pages get.
//
// A request reaches the host as one text: "<bridge key>\n<id>\n<origin>\n<body>", where the
// shim in the bridge's own script world adds the key and the top frame's origin, and <body> is
// the JSON object {"cmd": <command key>, "args": <object>} the page's call API handed over.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/acl.h"
#include "shell/core/commands.h"
#include "shell/core/config.h"

namespace shell {

class App;
class Backend;
class BridgeReply;
class Window;
struct ViewOptions;

// Name of the script world the bridge lives in, and of its message handler there.
inline constexpr std::string_view kBridgeWorld = "veltarin-bridge";
inline constexpr std::string_view kBridgeHandler = "veltarinBridge";
// Longest request text, in UTF-8 bytes of the whole text the host receives (key and origin
// included). The shim counts the same way before it posts; both refuse a longer one with an answer.
// Parsed, a request costs the host several times its size (an array of byte numbers four to
// eight times), and bulk data has a better way in (plugin:image|from_path reads the file itself).
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;

// Bounds of a request body, checked before it is parsed: a parsed value costs the host far more
// than its text (16 MiB of "[" would be millions of nested arrays, and a deep tree is slow to
// build and to free), so depth and the parsed size are capped from the text alone.
inline constexpr std::size_t kMaxRequestDepth = 64;
// Estimated parsed bytes allowed per byte of text, above a fixed allowance for small requests.
inline constexpr std::size_t kMaxRequestCostPerByte = 16;
inline constexpr std::size_t kRequestCostAllowance = 64u << 10;
// Values a body may hold at most, which bounds the time its parse holds the UI thread: about a
// millisecond per ten thousand. Bulk bytes have a better way in than an array of numbers.
inline constexpr std::size_t kMaxRequestValues = 1u << 20;
// A failure text for the page when `body` exceeds the bounds; none when it may be parsed. It
// allocates nothing and reads the text once; the text need not be valid JSON.
std::optional<std::string> CheckRequestBounds(std::string_view body);

class Bridge {
 public:
  // Requests are checked against `policy` and `key`, and carried out by the handlers of `commands`,
  // which get `app`; `backend` names the local origin and the way the shim posts.
  Bridge(App& app, const Backend& backend, const CommandRegistry& commands, const acl::Policy& policy,
         std::string key, BridgePattern pattern);

  // Handles one request text from the top frame of `window`, whose view shows `page_url`; answers
  // through `reply` where the engine gave one, else by a text to the window's shim.
  void Handle(Window& window, std::string_view message, std::string_view page_url, BridgeReply* reply = nullptr);

  // Fills the scripts of a view in window `label`: the shim (bridge world) and the page's call API.
  void AddScripts(ViewOptions& options, std::string_view label) const;

  // Parks `data` for the page to fetch with the channel-fetch command; returns the channel's id.
  std::uint64_t OpenChannel(nlohmann::json data);

  // Texts for the shim, carried by NativeWindow::PostToShim: the answer to request `id` of a page
  // of `origin`, which the shim delivers only while the page still has that origin, and an event
  // for the page's callback `handler`.
  static std::string ReplyText(std::uint64_t id, std::string_view origin, bool ok, const nlohmann::json& payload);
  static std::string EventText(std::uint64_t handler, const nlohmann::json& message);
  // Script, for the bridge's world, that hands `text` to the shim.
  static std::string ReceiveScript(std::string_view text);

  const acl::LocalOrigins& local_origins() const { return origins_; }

 private:
  // Where one answer goes: the engine's own reply, or a text to the shim.
  struct Return {
    Window& window;
    BridgeReply* reply;
    std::uint64_t id;
    std::string_view origin;
  };
  static void Reply(const Return& to, bool ok, const nlohmann::json& payload);
  // The command's result, or nothing when no handler knows it.
  std::optional<CommandResult> Dispatch(Window& window, acl::Decision decision, std::string_view command,
                                  const nlohmann::json& args);

  App& app_;
  const Backend& backend_;
  const CommandRegistry& commands_;
  const acl::Policy& policy_;
  std::string key_;
  BridgePattern pattern_;
  acl::LocalOrigins origins_;
  std::map<std::uint64_t, nlohmann::json> channels_;
  std::uint64_t next_channel_ = 1;
};

}  // namespace shell
