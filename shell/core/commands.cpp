#include "shell/core/commands.h"

#include "shell/core/app.h"

namespace shell {

void RegisterBuiltinServices(App& app) {
  // The command groups arrive with the page bridge.
  (void)app;
}

}  // namespace shell
