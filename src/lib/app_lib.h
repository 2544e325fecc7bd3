// The application: run function, set-up hook and new-window handler.
#pragma once

#include "shell/core/app.h"

namespace app_lib {

// Puts the shell together and runs it; never returns.
[[noreturn]] void Run();

// Creates the window `main` from the first window record.
shell::Result<void> Setup(shell::App& app);

// The new-window handler: opens the address outside the shell and always answers deny.
shell::NewWindowHandler MakeNewWindowHandler(shell::AppHandle app);

}  // namespace app_lib
