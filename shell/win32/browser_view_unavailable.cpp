// Stand-in until the WebView2 view is implemented: creating a view fails with
// a clear error, which start-up reports as a set-up failure.
#include "shell/win32/browser_view.h"

namespace shell::win32 {

Result<std::unique_ptr<BrowserView>> CreateBrowserView(HWND, const ViewOptions&, ViewDelegate*) {
  return MakeError("the WebView2 browser view is not implemented in this build");
}

}  // namespace shell::win32
