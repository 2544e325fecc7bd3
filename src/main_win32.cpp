// Program entry on Windows: a GUI-subsystem program with a Unicode entry point.
// Like main() elsewhere it only calls the run function, which never returns.
#include <windows.h>

#include "src/lib/app_lib.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { app_lib::Run(); }
