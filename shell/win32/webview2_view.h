// The WebView2 view filling one Win32 window: creates the environment and the
// controller inside the window, applies the core's view options (settings,
// page scripts, asset-origin interception), and turns the engine's events
// into ViewDelegate calls whose verdicts it applies. It decides nothing.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/result.h"

namespace webview2 {
struct ICoreWebView2;
}

namespace shell::win32 {

// Posted to the view's parent window when the page agrees to close, or asks to (window.close()):
// the window hands it to its delegate as CloseRequest::page, outside the engine's own call;
// wParam 1: the page's script asked, whatever the engine made of it (CloseRequest::script).
inline constexpr UINT kPageClosingMessage = WM_APP + 1;

// Origin of the local asset origin for protocol `scheme`, without a trailing "/".
std::string WebView2AssetOrigin(std::string_view scheme, bool https);

// How long the environment and the controller may take before start-up gives up on them: a cold
// start of the runtime on a slow disk takes seconds, a hung one never ends.
inline constexpr std::chrono::seconds kViewStartDeadline{30};
// How long a renderer the shell ended may take to be reported gone before the next way is tried.
inline constexpr std::chrono::seconds kRendererEndDeadline{3};

class WebView2View {
 public:
  // Creates the view filling `parent`'s client area and starts loading
  // options.url. Returns once the view is ready; until then the calling
  // thread's messages are dispatched. A WM_QUIT seen meanwhile ends the wait
  // with a failure and is posted again for the caller's loop; so does
  // kViewStartDeadline, and the browser process ending first. The error names
  // the step that failed and WebView2's code. `loop` gives the view's timers.
  static Result<std::unique_ptr<WebView2View>> Create(HWND parent, const ViewOptions& options,
                                                      ViewDelegate* delegate, Backend& loop);

  ~WebView2View();
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  // Delivers a string to the page's window.chrome.webview message listeners.
  HRESULT PostWebMessage(std::string_view message);
  HRESULT Navigate(std::string_view url);
  // The view's current address; while a page of the shell's own stands for an address, that one.
  std::string Source() const;

  // A page of the shell's own in place of `url`'s (NavigateToString). Its load is reported to the
  // delegate only as a new document, never as a load of the service.
  void ShowShellPage(std::string_view html, std::string_view url);
  // Runs `script` in the shell's own page; nothing while another page is up.
  void RunShellPageScript(std::string_view script);
  // Ends the page's renderer; the view then reports it gone as ended on request. Page.crash first;
  // when that fails or is not reported within kRendererEndDeadline, the renderer processes the
  // environment lists are ended; when nothing could be ended, the page is reported gone all the
  // same, so that the core loads it anew.
  void TerminateContentProcess();
  // Where the keyboard goes into the page from: the host's own choice, or Tab (next) or
  // Shift+Tab (previous) from the control before or after it.
  enum class FocusFrom { host, previous_control, next_control };
  // Gives the page the keyboard. The runtime never takes it by itself.
  void MoveFocus(FocusFrom from);
  // Called when the person tabs out of the page, `forward` or back; returns whether one of the
  // host's controls took the keyboard (else it stays in the page).
  void SetTabOut(std::function<bool(bool forward)> tab_out) { tab_out_ = std::move(tab_out); }
  // Call on WM_SIZE with the parent's new client rectangle.
  void SetBounds(const RECT& bounds);
  // Call on WM_MOVE/WM_MOVING so pop-ups of the engine follow the window.
  void NotifyParentWindowPositionChanged();

 private:
  // One browser process's view: environment, controller and handlers.
  struct Engine;
  WebView2View(HWND parent, const ViewOptions& options, ViewDelegate* delegate, Backend& loop);
  // The live engine's view, or null while there is none.
  webview2::ICoreWebView2* Live() const;
  // Replaces an engine whose browser process is gone by a new one on the same options and
  // profile, and reports the loss of the page that was open once it can show something again.
  void Restart();

  HWND parent_;
  ViewOptions options_;
  ViewDelegate* delegate_;
  Backend& loop_;
  std::optional<std::string> data_folder_;  // the engine's user data folder (see the constructor)
  bool com_initialized_ = false;
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<Engine> retired_;  // an engine whose browser process is gone, until its successor is ready
  std::string address_;              // the top frame's last address, kept for a restart and the shell's pages
  std::uint64_t user_actions_ = 0;   // user-initiated new-window requests so far
  std::function<bool(bool forward)> tab_out_;
};

}  // namespace shell::win32
