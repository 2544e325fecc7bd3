// The browser view that fills a native window. The WebView2 code implements it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/result.h"

namespace shell::win32 {

class BrowserView {
 public:
  virtual ~BrowserView() = default;
  // Fits the view to `bounds`, the window's client area.
  virtual void SetBounds(const RECT& bounds) = 0;
  // Runs `script` in the bridge's context of the top frame.
  virtual void RunBridgeScript(std::string_view script) = 0;
  // The view's current address.
  virtual std::string CurrentUrl() const = 0;
  // Starts loading `url`.
  virtual void Navigate(std::string_view url) = 0;
};

// Origin of the local asset origin for protocol `scheme`, without a trailing "/".
std::string WebView2AssetOrigin(std::string_view scheme, bool https);

// Creates the view inside `window` with `options` and starts loading options.url.
// Pumps the thread's messages while the runtime prepares the view.
Result<std::unique_ptr<BrowserView>> CreateBrowserView(HWND window, const ViewOptions& options,
                                                      ViewDelegate* delegate);

}  // namespace shell::win32
