// The dialog shown when no WebView2 runtime is installed.
#pragma once

#include "shell/core/texts.h"

namespace shell::win32 {

// Download page of the runtime; the dialog's link shows and opens it.
inline constexpr wchar_t kRuntimeDownloadUrl[] =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2";

// Shows the unowned "Error" task dialog in `language` and returns once the user has closed it
// (OK or Esc). Clicking the link opens the download page and leaves it open.
void ShowMissingRuntimeDialog(Language language);

}  // namespace shell::win32
