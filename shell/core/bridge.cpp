#include "shell/core/bridge.h"

#include <charconv>

#include "shell/core/backend.h"
#include "shell/core/fatal.h"
#include "shell/core/view_options.h"
#include "shell/core/window.h"

namespace shell {
namespace {

// Runs in the bridge's own world of the top frame only, where the engine has one. It owns the
// key: page code cannot read this world's variables, reach its message handler or replace the
// built-ins used here. Engines without such worlds still hear only the top frame.
constexpr std::string_view kShimScript = R"JS((() => {
  "use strict";
  if (window.top !== window) return;
  const KEY = "@KEY@";
  const LIMIT = @LIMIT@;
  const TOO_LARGE = @TOO_LARGE@;
  const post = @POST@;
  const Answer = Promise;
  const then = Promise.prototype.then;
  const codeAt = String.prototype.charCodeAt;
  const loc = window.location;
  const doc = document;
  const Custom = CustomEvent;
  const send = EventTarget.prototype.dispatchEvent;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const idPattern = /^[0-9]{1,15}$/;
  const origin = () => loc.protocol + "//" + loc.host;
  const deliver = (type, detail) => send.call(doc, new Custom(type, { detail }));
  // The host measures the text it receives in UTF-8 bytes: a pair of surrogates becomes four,
  // a lone one U+FFFD, three.
  const utf8Bytes = (s) => {
    let n = s.length;
    for (let i = 0; i < s.length; i++) {
      const c = codeAt.call(s, i);
      if (c < 0x80) continue;
      if (c < 0x800) { n += 1; continue; }
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.length) {
        const d = codeAt.call(s, i + 1);
        if (d >= 0xDC00 && d < 0xE000) { n += 2; i++; continue; }
      }
      n += 2;
    }
    return n;
  };
  // Every unit is at least one byte and at most three.
  const tooLarge = (s) => s.length > LIMIT || (s.length * 3 > LIMIT && utf8Bytes(s) > LIMIT);
  doc.addEventListener("veltarin:request", (e) => {
    const text = e.detail;
    if (typeof text !== "string") return;
    const cut = text.indexOf("\n");
    const id = text.slice(0, cut);
    if (cut < 0 || !idPattern.test(id)) return;
    const request = KEY + "\n" + id + "\n" + origin() + text.slice(cut);
    if (tooLarge(request)) {
      deliver("veltarin:reply", id + "\n0\n" + TOO_LARGE);
      return;
    }
    const sent = post(request);
    // Engines that answer a message themselves settle its promise: only a text is an answer.
    if (sent instanceof Answer)
      then.call(sent, (answer) => { if (typeof answer === "string") deliver("veltarin:reply", id + "\n" + answer); },
                () => {});
  });
  // Texts from the host: "reply\n" id "\n" origin "\n" flag "\n" json, or "event\n" callback "\n" json.
  const receive = (text) => {
    if (typeof text !== "string") return;
    const kind = indexOf.call(text, "\n");
    if (kind < 0) return;
    const rest = slice.call(text, kind + 1);
    if (slice.call(text, 0, kind) === "event") return deliver("veltarin:event", rest);
    if (slice.call(text, 0, kind) !== "reply") return;
    const a = indexOf.call(rest, "\n");
    const b = a < 0 ? -1 : indexOf.call(rest, "\n", a + 1);
    // An answer reaches the page only while it still has the origin of the request.
    if (b >= 0 && slice.call(rest, a + 1, b) === origin())
      deliver("veltarin:reply", slice.call(rest, 0, a) + slice.call(rest, b));
  };
  const listen = @LISTEN@;
  if (listen) listen(receive);
  Object.defineProperty(window, "__veltarinShim", { value: Object.freeze({ receive }) });
})();
)JS";

// Runs in the page's world of the top frame: the call API, without the key.
constexpr std::string_view kPageScript = R"JS((() => {
  "use strict";
  if (window.__VELTARIN__) return;
  const pending = new Map();
  const callbacks = new Map();
  let nextId = 1;
  const split = (text) => {
    const a = text.indexOf("\n");
    return [Number(text.slice(0, a)), text.slice(a + 1)];
  };
  document.addEventListener("veltarin:reply", (e) => {
    if (typeof e.detail !== "string") return;
    const [id, rest] = split(e.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const value = JSON.parse(rest.slice(2));
    if (rest[0] === "1") call.resolve(value); else call.reject(value);
  });
  document.addEventListener("veltarin:event", (e) => {
    if (typeof e.detail !== "string") return;
    const [id, rest] = split(e.detail);
    const callback = callbacks.get(id);
    if (callback) callback(JSON.parse(rest));
  });
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    let body;
    try { body = JSON.stringify({ cmd, args }); } catch (err) { reject(String(err)); return; }
    const id = nextId++;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("veltarin:request", { detail: id + "\n" + body }));
  });
  const transformCallback = (fn, once = false) => {
    const id = nextId++;
    callbacks.set(id, (value) => { if (once) callbacks.delete(id); fn(value); });
    return id;
  };
  const unregisterCallback = (id) => callbacks.delete(id);
  Object.defineProperty(window, "__VELTARIN__", { value: {
    invoke, transformCallback, unregisterCallback,
    pattern: { pattern: @PATTERN@ },
    metadata: { currentWindow: { label: @LABEL@ }, currentWebview: { windowLabel: @LABEL@, label: @LABEL@ } },
  } });
})();
)JS";

// The event functions on top of the call API.
constexpr std::string_view kEventScript = R"JS((() => {
  "use strict";
  const v = window.__VELTARIN__;
  if (!v || v.event) return;
  const target = (label) => label === undefined ? { kind: "Any" } : { kind: "Window", label };
  v.event = Object.freeze({
    async listen(event, handler, options = {}) {
      const id = v.transformCallback(handler);
      const eventId = await v.invoke("plugin:event|listen", { event, target: target(options.target), handler: id });
      return () => { v.unregisterCallback(id); return v.invoke("plugin:event|unlisten", { event, eventId }); };
    },
    emit(event, payload) { return v.invoke("plugin:event|emit", { event, payload }); },
    emitTo(label, event, payload) { return v.invoke("plugin:event|emit_to", { target: target(label), event, payload }); },
  });
})();
)JS";

// Replaces the placeholders of `text` in one pass, so values are never scanned again.
std::string Fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [name, value] : values) {
      if (text.substr(i, name.size()) == name) {
        out += value;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// JSON text that never fails on invalid UTF-8 (replaced by U+FFFD).
std::string Dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Splits off the text before the next "\n"; false when there is none.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const auto cut = rest.find('\n');
  if (cut == std::string_view::npos) return false;
  field = rest.substr(0, cut);
  rest.remove_prefix(cut + 1);
  return true;
}

void Drop(std::string_view why) { WriteStderrLine("bridge: dropped a request: " + std::string(why)); }

// What the page gets for a request over the limit, from the shim or from the host alike.
std::string TooLargeText() {
  return "request too large: the bridge takes at most " + std::to_string(kMaxRequestBytes) + " bytes";
}

// What the parsed form costs, by what nlohmann::json builds: every value is a 16-byte slot, doubled
// for a growing array's spare room; a string, array or object owns a heap block; an object's
// member is a tree node holding its key.
constexpr std::size_t kSlotCost = 32;
constexpr std::size_t kBlockCost = 64;
constexpr std::size_t kMemberCost = 96;

}  // namespace

std::optional<std::string> CheckRequestBounds(std::string_view body) {
  const std::size_t budget = body.size() * kMaxRequestCostPerByte + kRequestCostAllowance;
  std::size_t depth = 0, cost = 0, values = 0;
  bool in_string = false, in_scalar = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    const bool scalar_char = c != '"' && c != '[' && c != ']' && c != '{' && c != '}' && c != ',' && c != ':' &&
                             c != ' ' && c != '\t' && c != '\n' && c != '\r';
    if (scalar_char && !in_scalar) {  // a number, true, false or null begins
      cost += kSlotCost;
      ++values;
    }
    in_scalar = scalar_char;
    switch (c) {
      case '"':
        in_string = true;
        cost += kSlotCost + kBlockCost;
        ++values;
        break;
      case '[':
      case '{':
        if (++depth > kMaxRequestDepth)
          return "invalid bridge request: nested deeper than " + std::to_string(kMaxRequestDepth) + " levels";
        cost += kSlotCost + kBlockCost;
        ++values;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ':':
        cost += kMemberCost;
        break;
      default:
        break;
    }
    if (cost > budget) return std::string("invalid bridge request: too many values for its size");
    if (values > kMaxRequestValues)
      return "invalid bridge request: more than " + std::to_string(kMaxRequestValues) + " values";
  }
  return std::nullopt;
}

Bridge::Bridge(App& app, const Backend& backend, const CommandRegistry& commands, const acl::Policy& policy,
               std::string key, BridgePattern pattern)
    : app_(app), backend_(backend), commands_(commands), policy_(policy), key_(std::move(key)), pattern_(pattern) {
  // The custom protocols registered with the shell: the asset protocol alone.
  auto origins = acl::MakeLocalOrigins({backend_.AssetOrigin(kAssetProtocol, false)});
  if (!origins) Fatal(origins.error().message);
  origins_ = std::move(*origins);
}

std::string Bridge::ReplyText(std::uint64_t id, std::string_view origin, bool ok, const nlohmann::json& payload) {
  return "reply\n" + std::to_string(id) + "\n" + std::string(origin) + (ok ? "\n1\n" : "\n0\n") + Dump(payload);
}

std::string Bridge::EventText(std::uint64_t handler, const nlohmann::json& message) {
  return "event\n" + std::to_string(handler) + "\n" + Dump(message);
}

std::string Bridge::ReceiveScript(std::string_view text) {
  return "__veltarinShim.receive(" + Dump(std::string(text)) + ");";
}

void Bridge::AddScripts(ViewOptions& options, std::string_view label) const {
  const nlohmann::json label_json = std::string(label);
  const nlohmann::json pattern_json = pattern_ == BridgePattern::isolation ? "isolation" : "brownfield";
  // The reply's JSON text, as a string literal of the script.
  const nlohmann::json too_large = Dump(TooLargeText());
  options.bridge_world = std::string(kBridgeWorld);
  options.bridge_scripts.push_back(Fill(kShimScript, {{"@KEY@", key_},
                                                      {"@LIMIT@", std::to_string(kMaxRequestBytes)},
                                                      {"@TOO_LARGE@", Dump(too_large)},
                                                      {"@POST@", backend_.BridgePostFunction(kBridgeHandler)},
                                                      {"@LISTEN@", backend_.BridgeListenFunction()}}));
  options.page_scripts.push_back(Fill(kPageScript, {{"@PATTERN@", Dump(pattern_json)}, {"@LABEL@", Dump(label_json)}}));
  options.page_scripts.emplace_back(kEventScript);
}

std::uint64_t Bridge::OpenChannel(nlohmann::json data) {
  const std::uint64_t id = next_channel_++;
  channels_.emplace(id, std::move(data));
  return id;
}

void Bridge::Reply(const Return& to, bool ok, const nlohmann::json& payload) {
  // The engine's reply lands with the very script that posted, so it needs neither id nor origin.
  if (to.reply) return to.reply->Send((ok ? "1\n" : "0\n") + Dump(payload));
  to.window.native().PostToShim(ReplyText(to.id, to.origin, ok, payload));
}

void Bridge::Handle(Window& window, std::string_view message, std::string_view page_url, BridgeReply* reply) {
  std::string_view rest = message, key, id_text, origin;
  // 1. The bridge key, before anything else is looked at.
  if (!TakeField(rest, key) || key != key_) return Drop("its bridge key does not match");
  std::uint64_t id = 0;
  if (!TakeField(rest, id_text) || id_text.empty() || id_text.size() > 15 ||
      std::from_chars(id_text.data(), id_text.data() + id_text.size(), id).ptr != id_text.data() + id_text.size())
    return Drop("its request id is malformed");
  if (!TakeField(rest, origin)) return Drop("it has no origin");

  // The origin the shim saw must be the one of the address the view shows now.
  auto page = ParseUrl(page_url);
  if (!page || page->Origin().empty() || page->Origin() != origin)
    return Drop("its origin does not match the page's address");
  const Return to{window, reply, id, origin};
  // The shim refuses these already: one that still arrives means the two counts disagree. It is
  // answered all the same, never left pending.
  if (message.size() > kMaxRequestBytes) {
    WriteStderrLine("bridge: refused a request over the size limit that the page's shim let through");
    return Reply(to, false, TooLargeText());
  }

  // Bounded before it is parsed: what a page sends must not cost the host more than a small
  // multiple of its size, however it is shaped.
  if (auto refused = CheckRequestBounds(rest)) return Reply(to, false, *refused);
  nlohmann::json body = nlohmann::json::parse(rest, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return Reply(to, false, "invalid bridge request: the body is not a JSON object");
  auto cmd = body.find("cmd");
  if (cmd == body.end() || !cmd->is_string())
    return Reply(to, false, "invalid bridge request: `cmd` must be a string");
  nlohmann::json args = nlohmann::json::object();
  if (auto a = body.find("args"); a != body.end() && !a->is_null()) {
    if (!a->is_object()) return Reply(to, false, "invalid bridge request: `args` must be an object");
    args = std::move(*a);
  }
  const std::string& command = cmd->get_ref<const std::string&>();

  // 2.–4. Page class, policy lookup, exceptions.
  const acl::Request request{command, acl::ClassifyPage(*page, origins_), &*page, window.label(), window.label()};
  const acl::Decision decision = acl::Decide(policy_, request);
  if (decision == acl::Decision::deny)
    return Reply(to, false, "Command " + command + " not allowed by ACL");

  // 5. Outcome.
  std::optional<CommandResult> result;
  try {
    result = Dispatch(window, decision, command, args);
  } catch (const nlohmann::json::exception& e) {
    result = CommandResult(MakeError("invalid arguments for " + command + ": " + e.what()));
  }
  if (!result) return Reply(to, false, "Command " + command + " not found");
  if (!*result) return Reply(to, false, result->error().message);
  Reply(to, true, result->value());
}

std::optional<CommandResult> Bridge::Dispatch(Window& window, acl::Decision decision, std::string_view command,
                                              const nlohmann::json& args) {
  switch (decision) {
    case acl::Decision::allow_channel_fetch: {
      auto id = args.find("id");
      if (id == args.end() || !AsUnsigned(*id))
        return CommandResult(MakeError("argument `id` must be a channel number"));
      auto it = channels_.find(*AsUnsigned(*id));
      if (it == channels_.end())
        return CommandResult(MakeError("channel " + std::to_string(*AsUnsigned(*id)) + " not found"));
      nlohmann::json data = std::move(it->second);
      channels_.erase(it);
      return CommandResult(std::move(data));
    }
    case acl::Decision::allow_app_command:
    case acl::Decision::allow_granted: {
      if (acl::IsAppCommand(command)) {
        if (!commands_.app_handler()) return std::nullopt;
        return commands_.app_handler()(Invocation{app_, window, command, args});
      }
      std::string_view rest = command.substr(acl::kPluginPrefix.size());
      const auto bar = rest.find('|');
      if (bar == std::string_view::npos) return std::nullopt;
      const CommandHandler* handler = commands_.Find(rest.substr(0, bar), rest.substr(bar + 1));
      if (!handler) return std::nullopt;
      return (*handler)(Invocation{app_, window, rest.substr(bar + 1), args});
    }
    case acl::Decision::deny:
    default:
      return CommandResult(MakeError("Command " + std::string(command) + " not allowed by ACL"));
  }
}

}  // namespace shell
