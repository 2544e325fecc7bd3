// Whether a WebView2 runtime is installed, asked through our loader's version query.
#pragma once

namespace shell::win32 {

// True when the version query reports a runtime; a failure, a null or an empty
// version all mean none.
bool WebView2RuntimeInstalled();

}  // namespace shell::win32
