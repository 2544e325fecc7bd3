// Window icons from raw RGBA pixels.
#pragma once

#include <windows.h>

#include "shell/core/icon.h"
#include "shell/core/result.h"

namespace shell::win32 {

// A 32-bit icon of the pixels, reordered to BGRA as CreateIcon expects.
// The caller owns the icon and destroys it with DestroyIcon.
Result<HICON> CreateWindowIcon(const Icon& icon);

// Sets `icon` as the window's big and small icon.
void SetWindowIcon(HWND window, HICON icon);

}  // namespace shell::win32
