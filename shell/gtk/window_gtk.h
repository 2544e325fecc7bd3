// A GTK top-level window holding one WebKitGTK view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/core/backend.h"
#include "shell/core/handover.h"
#include "shell/gtk/bars_gtk.h"
#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/loading_gtk.h"

namespace shell::gtk {

class GtkNativeWindow final : public NativeWindow {
 public:
  // Builds the window and view and starts loading; the error names what could not be made.
  static Result<std::unique_ptr<GtkNativeWindow>> Create(const WindowConfig& record, const ViewOptions& options,
                                                         const Icon& icon, ViewDelegate* delegate);
  ~GtkNativeWindow() override;

  void PostToShim(std::string_view text) override;
  std::string CurrentUrl() const override;
  void Navigate(std::string_view url) override;
  std::vector<std::string> BackHistory() const override;
  void GoBack(int steps) override;
  void Close() override;
  void SetMaximized(bool maximized) override;

  std::string Title() const override;
  PhysicalSize InnerSize() const override;
  PhysicalSize OuterSize() const override;
  PhysicalPosition InnerPosition() const override;
  PhysicalPosition OuterPosition() const override;
  double ScaleFactor() const override;
  bool IsFullscreen() const override;
  bool IsMinimized() const override;
  bool IsMaximized() const override;
  bool IsFocused() const override;
  bool IsDecorated() const override;
  bool IsResizable() const override;
  bool IsMaximizable() const override { return maximizable_; }
  bool IsMinimizable() const override { return minimizable_; }
  bool IsClosable() const override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  bool IsAlwaysOnTop() const override;
  Theme CurrentTheme() const override;
  std::optional<Monitor> CurrentMonitor() const override;
  void AskPageToClose() override;
  void UnloadPage() override;
  void Destroy(bool stop_page) override;

  // The shell's windows that are still open.
  static std::vector<GtkNativeWindow*> OpenWindows();
  // Raises and focuses the window for another launch, with what that launch brought.
  void Present(const Handover& handover);

  void ShowBar(BarSlot slot, Bar bar) override;
  void RemoveBar(BarSlot slot) override;
  bool PagesSandboxed() const override;
  void ShowShellPage(std::string_view html, std::string_view url) override;
  void RunShellPageScript(std::string_view script) override;
  void TerminateContentProcess() override;
  void ShowLoading(const LoadingState& state) override;

  ViewDelegate* delegate() const { return delegate_; }
  // Tells the delegate that the page waits on a question of the shell until the returned token is
  // dropped (with the answer, or with its dialog or bar); a token that outlives the window says nothing.
  std::shared_ptr<void> PageWaits(PageWait question);
  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const ViewOptions& options() const { return options_; }
  BarArea& bars() { return bars_; }

 private:
  GtkNativeWindow(ViewDelegate* delegate, ViewOptions options);
  static void OnDestroy(GtkWidget* widget, gpointer self);
  // Stops every report of the view from reaching the delegate.
  void Detach();
  GdkWindowState State() const;

  ViewDelegate* delegate_;
  std::shared_ptr<ViewDelegate*> live_delegate_;  // cleared when the window goes, for PageWaits' tokens
  ViewOptions options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  BarArea bars_;
  std::unique_ptr<LoadingIndicator> loading_;
  bool maximizable_ = true;
  bool minimizable_ = true;
};

}  // namespace shell::gtk
