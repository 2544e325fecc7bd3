// The window's part when the service or the page fails: the shell's own pages go to the view, the
// loading line and the question about an unresponsive page to the strips above it.
#include "shell/win32/window_win32.h"

#include <string>
#include <utility>

namespace shell::win32 {

void Win32Window::ShowShellPage(std::string_view html, std::string_view url) {
  if (view_) view_->ShowOwnPage(html, url);
}

void Win32Window::RunShellPageScript(std::string_view script) {
  if (view_) view_->RunOwnPageScript(script);
}

void Win32Window::TerminateContentProcess() {
  if (view_) view_->EndRenderer();
}

void Win32Window::ShowLoading(const LoadingState& state) {
  if (bars_) bars_->ShowLoading(state);
}

void Win32Window::OfferUnresponsiveChoice(std::string_view text, std::string_view wait, std::string_view reload,
                                          std::function<void(bool)> answer) {
  if (!bars_) return;
  bars_->Ask(text, {std::string(wait), std::string(reload)},
             [answer = std::move(answer)](int index) { answer(index == 1); });
}

void Win32Window::WithdrawUnresponsiveChoice() {
  if (bars_) bars_->Withdraw();
}

}  // namespace shell::win32
