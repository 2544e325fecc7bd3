// Program entry on Windows: a GUI-subsystem program with a Unicode entry point.
// Like main() elsewhere it only calls the run function, which never returns.
#include "src/lib/app_lib.h"

// After the shell's headers: <windows.h> turns CreateWindow into a macro.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { app_lib::Run(); }
