/*
 * Turns the first configured window record into a window whose new-window requests go to the
 * handler from MakeNewWindowHandler.
 */
#include "shell/core/fatal.h"
#include "src/lib/app_lib.h"

namespace app_lib {

shell::Result<void> Setup(shell::App& app) {
  const auto& windows = app.config().app.windows;
  if (windows.empty()) shell::Fatal("index out of range: the window list is empty");
  const shell::WindowConfig record = windows[0];  // the hook works on its own copy

  auto builder = shell::WindowBuilder::FromConfig(app, record);
  if (!builder) return builder.error();
  // Must come before Build, which consumes the builder.
  builder->OnNewWindow(MakeNewWindowHandler(app.handle()));
  auto window = std::move(*builder).Build();
  if (!window) return window.error();
  return shell::Ok();
}

}  // namespace app_lib
