// The platform's built-in command groups and the registry the bridge dispatches through.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/result.h"

namespace shell {

class App;
class Window;

// One carried-out request: the calling window, the command name within its group, its arguments.
struct Invocation {
  App& app;
  Window& window;
  std::string_view command;
  const nlohmann::json& args;  // always an object
};

// A command's result, or the one line of failure text the page gets.
using CommandResult = Result<nlohmann::json>;
using CommandHandler = std::function<CommandResult(const Invocation&)>;
using CommandTable = std::map<std::string, CommandHandler, std::less<>>;
// The application's command handler; nothing when it does not know the command.
using AppCommandHandler = std::function<std::optional<CommandResult>(const Invocation&)>;

class CommandRegistry {
 public:
  // Adds (or replaces) the commands of plug-in group `group`.
  void AddGroup(std::string group, CommandTable table);
  // The handler of `command` in `group`, or null.
  const CommandHandler* Find(std::string_view group, std::string_view command) const;
  void SetAppHandler(AppCommandHandler handler) { app_handler_ = std::move(handler); }
  const AppCommandHandler& app_handler() const { return app_handler_; }

 private:
  std::map<std::string, CommandTable, std::less<>> groups_;
  AppCommandHandler app_handler_;
};

// Argument helpers: a clear failure text instead of an exception for a missing or mistyped field.
Result<std::string> StringArg(const nlohmann::json& args, std::string_view name);
Result<double> NumberArg(const nlohmann::json& args, std::string_view name);
// A whole number from 0 up, however the JSON holds it; nothing for anything else.
std::optional<std::uint64_t> AsUnsigned(const nlohmann::json& value);

}  // namespace shell
