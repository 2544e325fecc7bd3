// <windows.h> for the backend. Include it before any core header: the core's
// Backend::CreateWindow and SetEnvironmentVariable share their names with
// Win32 macros, which are dropped here (we call the ...ExW/...W forms).
#pragma once

#include <windows.h>

#undef CreateWindow
#undef SetEnvironmentVariable
