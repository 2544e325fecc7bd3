// The browser view of a window on WebView2: creates the environment and the
// controller inside a parent window, applies the view settings, page
// scripts and asset-origin interception, and turns the engine's events into
// plain callbacks. It decides nothing: every answer comes from a callback.
// Texts crossing this interface are UTF-8.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webview2 {

struct ViewOptions {
  std::optional<std::string> profileFolder;  // WebView2 user data folder; absent: the runtime's default
  std::string engineArguments;               // additional browser arguments
  std::string language;                      // engine UI language, BCP 47
  bool zoomControl = false;                  // keyboard and mouse-wheel zoom
  bool scriptEnabled = true;                 // page JavaScript
  std::optional<std::string> userAgent;      // absent: the engine's own
  std::vector<std::string> scripts;          // run at the start of every document
  std::string assetOrigin;                   // "http://<protocol>.localhost"; empty: no interception
  std::string url;                           // first navigation
};

struct AssetResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes
};

enum class NewWindowVerdict {
  kDeny,   // handled: nothing opens inside the shell
  kAllow,  // the engine opens its own pop-up
};

struct ViewCallbacks {
  // Answers a request to the asset origin: (full URL, method).
  std::function<AssetResponse(const std::string& url, const std::string& method)> assetRequest;
  // A message the page posted: (message text, URL of the document that sent it).
  std::function<void(const std::string& message, const std::string& source)> webMessage;
  // A new-window request for a URL; anything but kAllow denies.
  std::function<NewWindowVerdict(const std::string& url)> newWindow;
  // A new document is about to load in the top frame; not raised for history or fragment changes.
  std::function<void()> contentLoading;
};

class View {
 public:
  struct Created {
    std::unique_ptr<View> view;
    HRESULT error = S_OK;      // WebView2's error code when view is null
    std::string failedStep;    // what was being done when it failed
  };

  // Creates the view filling `parent`'s client area and starts navigating to
  // options.url. Returns once the view is ready; until then the calling
  // thread's messages are dispatched. A WM_QUIT seen meanwhile ends the wait
  // with a failure and is posted again for the caller's loop.
  static Created Create(HWND parent, const ViewOptions& options, ViewCallbacks callbacks);

  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Delivers a string to the page's window.chrome.webview message listeners.
  HRESULT PostWebMessage(const std::string& message);
  HRESULT Navigate(const std::string& url);
  // Runs `script` in the top frame's document; its result is not awaited.
  HRESULT ExecuteScript(const std::string& script);
  // The view's current address.
  std::string Source() const;
  // Call on WM_SIZE with the parent's new client rectangle.
  void SetBounds(const RECT& bounds);
  // Call on WM_MOVE/WM_MOVING so pop-ups of the engine follow the window.
  void NotifyParentWindowPositionChanged();

 private:
  struct Engine;
  View();
  std::unique_ptr<Engine> engine_;
};

}  // namespace webview2
