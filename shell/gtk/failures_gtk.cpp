// The window's part when the service or the page fails: the seam's actions, applied to the
// view and the bars; the reports come from load_failure_gtk, page_process_gtk and network_gtk.
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {

void GtkNativeWindow::AttachFailureHandling() {
  LoadWatch::Attach(*this);
  PageProcessWatch::Attach(*this);
  network_ = std::make_unique<NetworkWatch>(*this);
  loading_ = std::make_unique<LoadingIndicator>(bars_.over_top());
}

void GtkNativeWindow::ShowShellPage(std::string_view html, std::string_view url) {
  if (view_) loads_.ShowShellPage(view_, html, url);
}

void GtkNativeWindow::RunShellPageScript(std::string_view script) {
  // The page's own world: the shell's page has no bridge to speak of.
  if (view_)
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkNativeWindow::TerminateContentProcess() {
  if (view_) webkit_web_view_terminate_web_process(view_);
}

void GtkNativeWindow::ShowLoading(const LoadingState& state) {
  if (view_) loading_->Show(state);
}

void GtkNativeWindow::OfferUnresponsiveChoice(std::string_view text, std::string_view wait, std::string_view reload,
                                              std::function<void(bool reload_chosen)> answer) {
  if (view_) page_process_.Offer(bars_.top(), text, wait, reload, std::move(answer));
}

void GtkNativeWindow::WithdrawUnresponsiveChoice() {
  if (view_) page_process_.Withdraw();
}

}  // namespace shell::gtk
