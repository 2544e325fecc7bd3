// Program entry on Windows: a GUI-subsystem program with a Unicode entry point.
// Like main() elsewhere it sets how a fatal error is shown and calls the run function, which
// never returns.
#include <windows.h>

#include "shell/core/fatal.h"
#include "shell/win32/startup_dialog_win32.h"
#include "src/lib/app_lib.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  shell::SetFatalNotice(&shell::win32::ShowStartupFailure);
  app_lib::Run();
}
