// One top-level Win32 window and the browser view filling it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "shell/core/backend.h"
#include "shell/win32/bars_win32.h"
#include "shell/win32/network_win32.h"
#include "shell/win32/webview2_view.h"

namespace shell::win32 {

class Win32Window final : public NativeWindow {
 public:
  // Creates the window hidden, sized and placed from the record, with `icon`.
  static Result<std::unique_ptr<Win32Window>> Create(const WindowConfig& record, const Icon& icon,
                                                     ViewDelegate* delegate);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  HWND handle() const { return hwnd_; }
  void AttachView(std::unique_ptr<WebView2View> view);
  // Shows the window as the record asks (visible, maximized, focus).
  void Show();

  void PostToShim(std::string_view text) override;
  std::string CurrentUrl() const override;
  void Navigate(std::string_view url) override;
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
  bool IsMaximizable() const override;
  bool IsMinimizable() const override;
  bool IsClosable() const override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  bool IsAlwaysOnTop() const override;
  Theme CurrentTheme() const override;
  std::optional<Monitor> CurrentMonitor() const override;
  void AskPageToClose() override;
  void UnloadPage() override;
  void Destroy(bool stop_page) override;

  void ShowBar(BarSlot slot, Bar bar) override;
  void RemoveBar(BarSlot slot) override;
  void ShowShellPage(std::string_view html, std::string_view url) override;
  void RunShellPageScript(std::string_view script) override;
  void TerminateContentProcess() override;
  void ShowLoading(const LoadingState& state) override;

 private:
  struct Limits {  // client-area limits in logical pixels
    std::optional<double> min_width, min_height, max_width, max_height;
  };

  Win32Window(ViewDelegate* delegate, Limits limits, const WindowConfig& record);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void FillMinMaxInfo(MINMAXINFO* info) const;
  // Sizes and places the window by the core's rule, on the monitor the record picks.
  void Place(const WindowConfig& record);
  DWORD Style() const;
  DWORD ExStyle() const;

  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  ViewDelegate* delegate_;
  Limits limits_;
  bool visible_, maximized_, focus_;
  std::optional<Theme> theme_;
  std::unique_ptr<WebView2View> view_;
  std::unique_ptr<TopBars> bars_;  // made with the window
  std::unique_ptr<NetworkWatch> network_;
  HWND strip_focus_ = nullptr;  // a strip's control that had the keyboard when the window was left
};

// Logical window limits to the outer tracking size for `dpi`; exposed for tests.
SIZE OuterSizeForClient(double logical_width, double logical_height, DWORD style, DWORD ex_style,
                        UINT dpi);

}  // namespace shell::win32
