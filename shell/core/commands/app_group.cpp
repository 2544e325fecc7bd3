// plugin:app — the application's identity and its application-level listeners.
#include <cstdlib>

#include "shell/core/app.h"
#include "shell/core/commands/groups.h"

namespace shell::commands {
namespace {

// Application-level listeners share the event hub under their own prefix.
constexpr std::string_view kAppEventPrefix = "app-listener:";

Result<std::string> AppEvent(const nlohmann::json& args) {
  auto name = EventNameArg(args);
  if (!name) return name;
  return std::string(kAppEventPrefix) + *name;
}

}  // namespace

CommandTable AppGroup() {
  CommandTable t;
  t["version"] = [](const Invocation& in) -> CommandResult { return nlohmann::json(in.app.package().version.ToString()); };
  t["name"] = [](const Invocation& in) -> CommandResult { return nlohmann::json(in.app.package().name); };
  t["identifier"] = [](const Invocation& in) -> CommandResult { return nlohmann::json(in.app.config().identifier); };
  // The version of this shell platform, which is released with the application.
  t["toolkit_version"] = [](const Invocation&) -> CommandResult { return nlohmann::json(VELTARIN_SHELL_VERSION); };
  t["bundle_type"] = [](const Invocation&) -> CommandResult {
    // Only an AppImage announces itself at run time; an unpackaged build has no bundle type.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return nlohmann::json("appimage");
    return nlohmann::json(nullptr);
  };
  t["supports_multiple_windows"] = [](const Invocation&) -> CommandResult { return nlohmann::json(true); };
  t["register_listener"] = [](const Invocation& in) -> CommandResult {
    auto event = AppEvent(in.args);
    if (!event) return event.error();
    auto handler = CallbackArg(in.args);
    if (!handler) return handler.error();
    in.app.events().ListenPage(*event, in.window.label(), *handler);
    return nlohmann::json(nullptr);
  };
  t["remove_listener"] = [](const Invocation& in) -> CommandResult {
    auto event = AppEvent(in.args);
    if (!event) return event.error();
    auto handler = CallbackArg(in.args);
    if (!handler) return handler.error();
    if (!in.app.events().UnlistenHandler(*event, in.window.label(), *handler))
      return MakeError("no listener with handler " + std::to_string(*handler) + " for this event");
    return nlohmann::json(nullptr);
  };
  return t;
}

}  // namespace shell::commands
