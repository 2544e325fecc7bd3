/*
 * Reduces the loader's optional version string to a plain yes or no.
 */
#include "shell/win32/runtime_probe.h"

#include "shell/win32/webview2_loader.h"

namespace shell::win32 {

bool WebView2RuntimeInstalled() {
  const auto version = webview2::AvailableBrowserVersion();
  return version && !version->empty();
}

}  // namespace shell::win32
