// The window's part when the service or the page fails. The core calls these only in answer to
// the view's load, process and responsiveness reports, and the WebView2 view does not make those
// reports yet (NavigationCompleted, ProcessFailed): until it does, WebView2 keeps its own error
// pages and nothing below is reached. The WebView2 side fills them in with that wiring.
#include "shell/win32/window_win32.h"

namespace shell::win32 {

void Win32Window::ShowShellPage(std::string_view, std::string_view) {}

void Win32Window::RunShellPageScript(std::string_view) {}

void Win32Window::TerminateContentProcess() {}

void Win32Window::ShowLoading(const LoadingState&) {}

void Win32Window::OfferUnresponsiveChoice(std::string_view, std::string_view, std::string_view,
                                          std::function<void(bool)>) {}

void Win32Window::WithdrawUnresponsiveChoice() {}

}  // namespace shell::win32
