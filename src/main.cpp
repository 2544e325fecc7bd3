#include "shell/core/fatal.h"
#include "shell/gtk/startup_dialog_gtk.h"
#include "src/lib/app_lib.h"

int main() {
  // Someone who started the program from a menu sees its fatal errors, not only standard error.
  shell::SetFatalNotice(&shell::gtk::ShowStartupFailure);
  app_lib::Run();
  return 0;
}
