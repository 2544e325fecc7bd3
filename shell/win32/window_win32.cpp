#include "shell/win32/window_win32.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/geometry.h"
#include "shell/win32/compat.h"
#include "shell/win32/event_guard.h"
#include "shell/win32/icon_win32.h"
#include "shell/win32/monitor_win32.h"
#include "shell/win32/utf16.h"

namespace shell::win32 {
namespace {

constexpr wchar_t kDefaultClassName[] = L"VeltarinWindow";
// Posted by UnloadPage: the page is let go (see there). The page's agreement to close is the
// view's kPageClosingMessage.
constexpr UINT kPageUnloadedMessage = WM_APP + 2;
// Posted by Destroy: a close that ends inside an engine event ends once that event has returned.
constexpr UINT kDestroyMessage = WM_APP + 4;

Result<void> RegisterWindowClass(const std::wstring& name, WNDPROC proc) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = name.c_str();
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return MakeError("failed to create window");
  }
  return Ok();
}

}  // namespace

SIZE OuterSizeForClient(double logical_width, double logical_height, DWORD style, DWORD ex_style,
                        UINT dpi) {
  RECT rect{0, 0, static_cast<LONG>(ToPhysical(logical_width, ScaleForDpi(dpi))),
            static_cast<LONG>(ToPhysical(logical_height, ScaleForDpi(dpi)))};
  AdjustWindowRectForDpi(&rect, style, FALSE, ex_style, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

Win32Window::Win32Window(ViewDelegate* delegate, Limits limits, const WindowConfig& record)
    : delegate_(delegate),
      limits_(limits),
      visible_(record.visible),
      maximized_(record.maximized),
      focus_(record.focus),
      theme_(record.theme) {}

Result<std::unique_ptr<Win32Window>> Win32Window::Create(const WindowConfig& record,
                                                         const Icon& icon, ViewDelegate* delegate) {
  auto handle_icon = CreateWindowIcon(icon);
  if (!handle_icon) return handle_icon.error();

  Limits limits{record.minWidth, record.minHeight, record.maxWidth, record.maxHeight};
  std::unique_ptr<Win32Window> window(new Win32Window(delegate, limits, record));
  window->icon_ = *handle_icon;

  const std::wstring class_name =
      record.windowClassname ? Widen(*record.windowClassname) : kDefaultClassName;
  if (auto registered = RegisterWindowClass(class_name, &WindowProc); !registered) {
    return registered.error();
  }

  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!record.decorations) style = WS_POPUP | WS_SYSMENU;
  if (!record.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!record.resizable || !record.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!record.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  DWORD ex_style = WS_EX_APPWINDOW;
  if (record.alwaysOnTop) ex_style |= WS_EX_TOPMOST;

  // Created hidden at a provisional place; Place() sizes and moves it.
  const std::wstring title = Widen(record.title);
  HWND hwnd = CreateWindowExW(ex_style, class_name.c_str(), title.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), window.get());
  if (!hwnd) return MakeError("failed to create window");
  window->bars_ = std::make_unique<TopBars>(hwnd);
  window->network_ = std::make_unique<NetworkWatch>(hwnd);

  if (!record.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (record.contentProtected) SetWindowDisplayAffinity(hwnd, WDA_MONITOR);
  SetWindowIcon(hwnd, window->icon_);

  // Moving the window onto another monitor may change its DPI, and with it the frame and the
  // rectangle Windows suggests: placed again there, it ends as the rule says.
  const UINT dpi = DpiForWindow(hwnd);
  window->Place(record);
  if (DpiForWindow(hwnd) != dpi) window->Place(record);
  return window;
}

void Win32Window::Place(const WindowConfig& record) {
  const std::vector<Monitor> monitors = AllMonitors();
  const Monitor* monitor = MonitorForWindow(record, monitors);
  if (!monitor) return;
  const UINT dpi = static_cast<UINT>(std::lround(monitor->scale_factor * USER_DEFAULT_SCREEN_DPI));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectForDpi(&frame, Style(), FALSE, ExStyle(), dpi);
  const PhysicalSize border{static_cast<std::uint32_t>(frame.right - frame.left),
                            static_cast<std::uint32_t>(frame.bottom - frame.top)};
  const Placement p = PlaceWindow(record, *monitor, border);
  // The tracking size must not forbid the size the work area leaves.
  limits_.min_width = p.min_width;
  limits_.min_height = p.min_height;

  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!p.position) flags |= SWP_NOMOVE;
  const PhysicalPosition at = p.position.value_or(PhysicalPosition{});
  SetWindowPos(hwnd_, nullptr, at.x, at.y, static_cast<int>(p.client.width + border.width),
               static_cast<int>(p.client.height + border.height), flags);
}

Win32Window::~Win32Window() {
  network_.reset();  // before the window goes
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    view_.reset();
    DestroyWindow(hwnd_);
  }
  if (icon_) DestroyIcon(icon_);
}

void Win32Window::AttachView(std::unique_ptr<WebView2View> view) {
  view_ = std::move(view);
  if (!view_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  view_->SetBounds(bars_->Layout(client));
  // Tab goes round: page, the strips' buttons, page again.
  view_->SetTabOut([this](bool forward) { return bars_ && bars_->TakeFocus(forward); });
  bars_->SetPageFocus([this](std::optional<bool> forward) {
    if (!view_) return;
    using From = WebView2View::FocusFrom;
    view_->MoveFocus(!forward ? From::host : *forward ? From::previous_control : From::next_control);
  });
}

void Win32Window::Show() {
  if (!visible_) return;
  int command = focus_ ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
  if (maximized_) command = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd_, command);
  if (focus_) SetForegroundWindow(hwnd_);
}

DWORD Win32Window::Style() const { return static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)); }
DWORD Win32Window::ExStyle() const {
  return static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  bool handled = false;
  GuardCallback([&] {
    result = window->Handle(message, wparam, lparam);
    handled = true;
  });
  return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO:
      FillMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED: {
      // Windows suggests a rectangle that keeps the logical size at the new DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_MOVE:
    case WM_MOVING:
      // The engine places its pop-ups (a <select> list, autofill suggestions) on the
      // screen itself and learns of the window's moves only from us.
      if (view_) view_->NotifyParentWindowPositionChanged();
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_SIZE:
      if (view_ && wparam != SIZE_MINIMIZED) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        view_->SetBounds(bars_->Layout(client));
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        // A strip's button that had the keyboard gets it back, as in a dialog.
        strip_focus_ = bars_ && bars_->HasFocus() ? GetFocus() : nullptr;
        return DefWindowProcW(hwnd_, message, wparam, lparam);
      }
      delegate_->OnFocusGained();
      if (strip_focus_ && IsWindowVisible(strip_focus_) && !HIWORD(wparam)) {
        SetFocus(std::exchange(strip_focus_, nullptr));
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wparam, lparam);  // focuses this window: see WM_SETFOCUS
    case WM_SETFOCUS:
      // The window itself takes no keys: the page does, and WebView2 lets it only when asked.
      if (view_) view_->MoveFocus(WebView2View::FocusFrom::host);
      return 0;
    case kNetworkChangedMessage:
      if (network_) delegate_->OnNetworkChanged(wparam != 0);
      return 0;
    case WM_CLOSE:
      // The core decides; it answers with AskPageToClose or Destroy.
      delegate_->OnCloseRequested(CloseRequest::user);
      return 0;
    case kPageClosingMessage:
      delegate_->OnCloseRequested(wparam ? CloseRequest::script : CloseRequest::page);
      return 0;
    case kPageUnloadedMessage:
      delegate_->OnDocumentReplaced();
      return 0;
    case kDestroyMessage: {
      // The view goes first: its controller is closed while its parent window still stands.
      view_.reset();
      // The delegate may delete this object; touch nothing of it afterwards.
      HWND hwnd = hwnd_;
      delegate_->OnClosed();
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      // Destroyed from outside: the controller is closed before the child windows go.
      view_.reset();
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_NCDESTROY: {
      HWND hwnd = hwnd_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      network_.reset();
      view_.reset();
      bars_.reset();
      hwnd_ = nullptr;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

void Win32Window::FillMinMaxInfo(MINMAXINFO* info) const {
  const UINT dpi = DpiForWindow(hwnd_);
  const DWORD style = Style(), ex_style = ExStyle();
  if (limits_.min_width || limits_.min_height) {
    const SIZE min = OuterSizeForClient(limits_.min_width.value_or(0),
                                        limits_.min_height.value_or(0), style, ex_style, dpi);
    if (limits_.min_width) info->ptMinTrackSize.x = min.cx;
    if (limits_.min_height) info->ptMinTrackSize.y = min.cy;
  }
  if (limits_.max_width || limits_.max_height) {
    const SIZE max = OuterSizeForClient(limits_.max_width.value_or(0),
                                        limits_.max_height.value_or(0), style, ex_style, dpi);
    if (limits_.max_width) info->ptMaxTrackSize.x = max.cx;
    if (limits_.max_height) info->ptMaxTrackSize.y = max.cy;
  }
}

void Win32Window::PostToShim(std::string_view text) {
  // The engine's own channel to the page: no script is built from the text.
  if (view_) view_->PostWebMessage(text);
}

std::string Win32Window::CurrentUrl() const { return view_ ? view_->Source() : std::string(); }

void Win32Window::Navigate(std::string_view url) {
  if (view_) view_->Navigate(url);
}

void Win32Window::Close() {
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void Win32Window::AskPageToClose() {
  // WebView2 offers the host no way to run the page's beforeunload handlers on its own close, so
  // the page's consent is given at once, on the loop's next turn like an engine's answer.
  if (hwnd_) PostMessageW(hwnd_, kPageClosingMessage, 0, 0);
}

void Win32Window::UnloadPage() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_HIDE);
  // The page is left to the controller's Close, which ends it with the view.
  PostMessageW(hwnd_, kPageUnloadedMessage, 0, 0);
}

void Win32Window::Destroy(bool) {
  // Closing the controller ends the page whether it answered or not. Never from inside the
  // engine's event that may have led here: the view is still on its stack.
  if (hwnd_) PostMessageW(hwnd_, kDestroyMessage, 0, 0);
}

void Win32Window::ShowBar(BarSlot slot, Bar bar) {
  if (bars_) bars_->Show(slot, std::move(bar));
}

void Win32Window::RemoveBar(BarSlot slot) {
  if (bars_) bars_->Remove(slot);
}

void Win32Window::ShowShellPage(std::string_view html, std::string_view url) {
  if (view_) view_->ShowShellPage(html, url);
}

void Win32Window::RunShellPageScript(std::string_view script) {
  if (view_) view_->RunShellPageScript(script);
}

void Win32Window::TerminateContentProcess() {
  if (view_) view_->TerminateContentProcess();
}

void Win32Window::ShowLoading(const LoadingState& state) {
  if (bars_) bars_->ShowLoading(state);
}

void Win32Window::SetMaximized(bool maximized) {
  if (hwnd_) ShowWindow(hwnd_, maximized ? SW_MAXIMIZE : SW_RESTORE);
}

std::string Win32Window::Title() const {
  const int length = GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return Narrow(text);
}

PhysicalSize Win32Window::InnerSize() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
}

PhysicalSize Win32Window::OuterSize() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  return {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
}

PhysicalPosition Win32Window::InnerPosition() const {
  POINT p{0, 0};
  ClientToScreen(hwnd_, &p);
  return {p.x, p.y};
}

PhysicalPosition Win32Window::OuterPosition() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  return {r.left, r.top};
}

double Win32Window::ScaleFactor() const { return ScaleForDpi(DpiForWindow(hwnd_)); }
bool Win32Window::IsFullscreen() const { return false; }
bool Win32Window::IsMinimized() const { return IsIconic(hwnd_); }
bool Win32Window::IsMaximized() const { return IsZoomed(hwnd_); }
bool Win32Window::IsFocused() const { return GetForegroundWindow() == hwnd_; }
bool Win32Window::IsDecorated() const { return (Style() & WS_CAPTION) == WS_CAPTION; }
bool Win32Window::IsResizable() const { return Style() & WS_THICKFRAME; }
bool Win32Window::IsMaximizable() const { return Style() & WS_MAXIMIZEBOX; }
bool Win32Window::IsMinimizable() const { return Style() & WS_MINIMIZEBOX; }

bool Win32Window::IsClosable() const {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (!menu) return false;
  const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

bool Win32Window::IsVisible() const { return IsWindowVisible(hwnd_); }
bool Win32Window::IsEnabled() const { return IsWindowEnabled(hwnd_); }
bool Win32Window::IsAlwaysOnTop() const { return ExStyle() & WS_EX_TOPMOST; }

Theme Win32Window::CurrentTheme() const {
  if (theme_) return *theme_;
  DWORD light = 1, size = sizeof(light);
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light ? Theme::light : Theme::dark;
}

std::optional<Monitor> Win32Window::CurrentMonitor() const {
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::nullopt;
  return DescribeMonitor(monitor);
}

}  // namespace shell::win32
