// The command tables of the built-in groups, one file each.
#pragma once

#include "shell/core/commands.h"

namespace shell::commands {

CommandTable AppGroup();
CommandTable EventGroup();
CommandTable ImageGroup();
CommandTable PathGroup();
CommandTable ResourcesGroup();
CommandTable WebviewGroup();
CommandTable WindowGroup();

// Readers shared by several groups; each fails with the text the page gets.
// The window named by the argument `label`, or the caller's own; `not_found` when none is open.
Result<Window*> LabelledWindow(const Invocation& in, std::string_view not_found);
// The argument `event`: a valid event name.
Result<std::string> EventNameArg(const nlohmann::json& args);
// The argument `handler`: the number of a page callback.
Result<std::uint64_t> CallbackArg(const nlohmann::json& args);

// Adds every group above to `registry`.
void AddBuiltinGroups(CommandRegistry& registry);

}  // namespace shell::commands
