// Our own WebView2 loader: finds the runtime the way the documented loader
// does (webview2_search.h), asks it for its version, and creates an
// environment through the runtime DLL's export with an options object of
// our own.
#pragma once

#include "shell/win32/webview2_abi.h"
#include "shell/win32/webview2_com.h"

#include <optional>
#include <string>

namespace webview2 {

// Version of the runtime that environment creation would use ("120.0.2210.91",
// or with a channel: "121.0.2277.4 beta"); nothing when no runtime is usable.
std::optional<std::wstring> AvailableBrowserVersion();

// The minimum runtime we declare to need; every interface we use exists there.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"86.0.616.0";

struct EnvironmentRequest {
  std::optional<std::wstring> userDataFolder;  // absent: the runtime's default
  std::wstring additionalBrowserArguments;     // empty: none
  std::wstring language;                       // BCP 47; empty: the runtime's default
};

// Our ICoreWebView2EnvironmentOptions object, one reference owned by the caller.
ComRef<ICoreWebView2EnvironmentOptions> CreateEnvironmentOptions(const EnvironmentRequest& request);

// Starts creating an environment; `handler` receives the result. A failure
// returned here means the handler will not be called:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no runtime is found,
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for an Edge browser folder, or the
// error of loading the runtime DLL.
HRESULT CreateEnvironment(const EnvironmentRequest& request,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace webview2
