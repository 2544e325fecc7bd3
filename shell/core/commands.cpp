/*
 * Keeps a two-level table from group name to command name to handler, fills it with the built-in
 * groups, and reads typed values out of request arguments. A lookup hands back a pointer into the
 * table itself, so it holds only until that group is replaced or the registry goes. The argument
 * readers return a failure value for bad input, which a handler can pass on as its own answer.
 */
#include "shell/core/commands.h"

#include "shell/core/commands/groups.h"

namespace shell {

void CommandRegistry::AddGroup(std::string group, CommandTable table) { groups_[std::move(group)] = std::move(table); }

// An unknown group and an unknown command both give null, so a caller cannot tell them apart.
const CommandHandler* CommandRegistry::Find(std::string_view group, std::string_view command) const {
  auto g = groups_.find(group);
  if (g == groups_.end()) return nullptr;
  auto c = g->second.find(command);
  return c == g->second.end() ? nullptr : &c->second;
}

namespace commands {

void AddBuiltinGroups(CommandRegistry& registry) {
  registry.AddGroup("app", AppGroup());
  registry.AddGroup("event", EventGroup());
  registry.AddGroup("image", ImageGroup());
  registry.AddGroup("path", PathGroup());
  registry.AddGroup("resources", ResourcesGroup());
  registry.AddGroup("webview", WebviewGroup());
  registry.AddGroup("window", WindowGroup());
  // This shell has no menus and no tray icon, so the groups `menu` and `tray` are not registered:
  // their granted commands end with "Command <key> not found", by design.
}

}  // namespace commands

Result<std::string> StringArg(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) return MakeError("missing required argument `" + std::string(name) + "`");
  if (!it->is_string()) return MakeError("argument `" + std::string(name) + "` must be a string");
  return it->get<std::string>();
}

// Accepts integers and fractions alike; an integer above 2^53 may lose precision as a double.
Result<double> NumberArg(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) return MakeError("missing required argument `" + std::string(name) + "`");
  if (!it->is_number()) return MakeError("argument `" + std::string(name) + "` must be a number");
  return it->get<double>();
}

// The JSON library stores whole numbers as signed or unsigned, so both forms are tried: 5 passes
// either way, while -1, 5.0 and "5" give nothing.
std::optional<std::uint64_t> AsUnsigned(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace shell
