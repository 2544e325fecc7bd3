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

}  // namespace shell::commands
