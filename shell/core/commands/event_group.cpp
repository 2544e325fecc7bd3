// plugin:event — listen, unlisten, emit and emit_to between the host and pages.
#include "shell/core/app.h"
#include "shell/core/commands/groups.h"
#include "shell/core/events.h"

namespace shell::commands {

// The check sees the name as the page sent it; the app group adds its own prefix only afterwards.
Result<std::string> EventNameArg(const nlohmann::json& args) {
  auto name = StringArg(args, "event");
  if (!name) return name;
  if (!EventHub::IsValidName(*name))
    return MakeError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return name;
}

// Zero is a valid callback number; -1, 1.5 and "7" are refused with the same text as a missing
// argument.
Result<std::uint64_t> CallbackArg(const nlohmann::json& args) {
  auto it = args.find("handler");
  if (it == args.end() || !AsUnsigned(*it)) return MakeError("argument `handler` must be a callback number");
  return *AsUnsigned(*it);
}

namespace {

// The window label a target names; nothing for "Any".
Result<std::optional<std::string>> TargetLabel(const nlohmann::json& args) {
  auto it = args.find("target");
  // A missing or null target means the same as kind "Any": a successful result that holds an empty
  // optional, not an error.
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  // A plain string is taken as a label without looking at kinds, so the text "Any" here names a
  // window labelled "Any".
  if (it->is_string()) return std::optional<std::string>{it->get<std::string>()};
  if (!it->is_object()) return MakeError("argument `target` must be an object or a label");
  auto kind = StringArg(*it, "kind");
  if (!kind) return kind.error();
  if (*kind == "Any") return std::optional<std::string>{};
  // The three kinds end in the same label; what the caller gets no longer says which kind was
  // asked for.
  if (*kind == "Window" || *kind == "Webview" || *kind == "AnyLabel") {
    auto label = StringArg(*it, "label");
    if (!label) return label.error();
    return std::optional<std::string>{*label};
  }
  return MakeError("unknown event target kind `" + *kind + "`");
}

}  // namespace

CommandTable EventGroup() {
  CommandTable t;
  t["listen"] = [](const Invocation& in) -> CommandResult {
    auto name = EventNameArg(in.args);
    if (!name) return name.error();
    auto handler = CallbackArg(in.args);
    if (!handler) return handler.error();
    // The page gets the hub's return value as its answer. The app group's register_listener drops
    // that value, and its listeners are removed by handler number instead.
    return nlohmann::json(in.app.events().ListenPage(*name, in.window.label(), *handler));
  };
  t["unlisten"] = [](const Invocation& in) -> CommandResult {
    auto name = EventNameArg(in.args);
    if (!name) return name.error();
    auto id = in.args.find("eventId");
    if (id == in.args.end() || !AsUnsigned(*id)) return MakeError("argument `eventId` must be a number");
    // The answer is null whatever the hub finds under this id, unlike remove_listener, which
    // reports a listener it could not find.
    in.app.events().Unlisten(*name, *AsUnsigned(*id));
    return nlohmann::json(nullptr);
  };
  t["emit"] = [](const Invocation& in) -> CommandResult {
    auto name = EventNameArg(in.args);
    if (!name) return name.error();
    // A missing payload is sent as null. The lookup with a default throws on anything but an
    // object, so it relies on the arguments being one.
    in.app.events().Emit(*name, in.args.value("payload", nlohmann::json(nullptr)));
    return nlohmann::json(nullptr);
  };
  t["emit_to"] = [](const Invocation& in) -> CommandResult {
    auto name = EventNameArg(in.args);
    if (!name) return name.error();
    auto label = TargetLabel(in.args);
    if (!label) return label.error();
    const auto payload = in.args.value("payload", nlohmann::json(nullptr));
    // Two layers are unwrapped here: the result was checked above, `*label` asks whether a window
    // was named, and `**label` is its text. The pointer refers to a local that ends with this
    // handler.
    if (*label) in.app.events().Emit(*name, payload, &**label);
    else in.app.events().Emit(*name, payload);
    return nlohmann::json(nullptr);
  };
  return t;
}

}  // namespace shell::commands
