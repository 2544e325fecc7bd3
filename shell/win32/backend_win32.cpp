// The Win32 backend: the message loop, windows, and the runtime check.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <map>
#include <memory>

#include "shell/core/backend.h"
#include "shell/core/fatal.h"
#include "shell/win32/bars_win32.h"
#include "shell/win32/compat.h"
#include "shell/win32/event_guard.h"
#include "shell/win32/image_wic.h"
#include "shell/win32/monitor_win32.h"
#include "shell/win32/runtime_dialog.h"
#include "shell/win32/runtime_probe.h"
#include "shell/win32/utf16.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/window_win32.h"

namespace shell {
namespace win32 {
namespace {

std::exception_ptr g_held_exception;

constexpr UINT kRunTaskMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr wchar_t kTaskWindowClass[] = L"VeltarinTasks";

// A WM_TIMER of the task window. Ids are never reused: KillTimer leaves a WM_TIMER that is
// already queued in place, so a late one must not find a newer timer under the same id.
class WindowTimer final : public Timer {
 public:
  WindowTimer(HWND window, std::chrono::milliseconds delay, std::function<void()> task)
      : window_(window), id_(++LastId()), task_(std::move(task)) {
    const auto ms = static_cast<UINT>(std::clamp<std::int64_t>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    if (SetTimer(window_, id_, ms, nullptr)) Live()[id_] = this;
  }
  ~WindowTimer() override {
    if (Live().erase(id_)) KillTimer(window_, id_);
  }
  // The task window's WM_TIMER for `id`: runs its timer once, if it is still alive.
  static void Fire(UINT_PTR id) {
    auto it = Live().find(id);
    if (it == Live().end()) return;
    WindowTimer* timer = it->second;
    Live().erase(it);
    KillTimer(timer->window_, id);
    // The task may drop its own timer: run a copy.
    auto task = timer->task_;
    GuardCallback([&] { task(); });
  }

 private:
  // UI thread only.
  static std::map<UINT_PTR, WindowTimer*>& Live() {
    static std::map<UINT_PTR, WindowTimer*> live;
    return live;
  }
  static UINT_PTR& LastId() {
    static UINT_PTR last = 0;
    return last;
  }
  HWND window_;
  UINT_PTR id_;
  std::function<void()> task_;
};

class Win32Backend final : public Backend {
 public:
  ~Win32Backend() override {
    if (task_window_) DestroyWindow(task_window_);
    if (com_initialized_) CoUninitialize();
  }

  Result<void> Init(AppDelegate&) override {
    thread_id_ = GetCurrentThreadId();
    // WebView2 requires a single-threaded apartment on the UI thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return MakeError("failed to initialise COM on the main thread");
    com_initialized_ = true;
    // DPI awareness comes from the manifest, before any window or COM.

    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = &TaskWindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kTaskWindowClass;
    if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return MakeError("failed to create the event loop");
    }
    // A message-only window: its messages survive modal loops (dialogs,
    // moving and sizing), which thread messages do not.
    task_window_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!task_window_) return MakeError("failed to create the event loop");
    SetWindowLongPtrW(task_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    runtime_present_ = WebView2RuntimeInstalled();
    return Ok();
  }

  bool RuntimePresent() const override { return runtime_present_; }

  Result<std::unique_ptr<NativeWindow>> CreateNativeWindow(const WindowConfig& record,
                                                    const ViewOptions& options, const Icon& icon,
                                                    ViewDelegate* delegate) override {
    if (!runtime_present_) {
      ShowMissingRuntimeDialog(ShellLanguage(options.language));
      // The dialog has told the person, with the way to the runtime; the failure notice would repeat it.
      SetFatalNotice(nullptr);
      return MakeError("Could not find the webview runtime, make sure it is installed");
    }
    auto window = Win32Window::Create(record, icon, delegate);
    if (!window) return window.error();
    auto view = WebView2View::Create((*window)->handle(), options, delegate, *this);
    if (!view) return view.error();
    (*window)->AttachView(std::move(*view));
    (*window)->Show();
    return std::unique_ptr<NativeWindow>(std::move(*window));
  }

  void PostTask(std::function<void()> task) override {
    auto* boxed = new std::function<void()>(std::move(task));
    if (!PostMessageW(task_window_, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(boxed))) {
      delete boxed;
    }
  }

  std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> task) override {
    return std::make_unique<WindowTimer>(task_window_, delay, std::move(task));
  }

  int Run() override {
    MSG msg;
    for (;;) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) break;
      if (got == -1) Fatal("the event loop failed to read a message");
      if (TopBars::TranslateKey(msg)) {
        RethrowHeldException();
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      RethrowHeldException();
    }
    RethrowHeldException();
    // A quit message that did not come from Quit() ends the loop with 0.
    return quit_code_;
  }

  void Quit(int code) override {
    if (GetCurrentThreadId() == thread_id_) {
      quit_code_ = code;
      PostQuitMessage(code);
    } else {
      PostMessageW(task_window_, kQuitMessage, static_cast<WPARAM>(code), 0);
    }
  }

  std::vector<Monitor> Monitors() const override { return AllMonitors(); }

  // "Free" is what this user may still write, within any quota.
  std::optional<DiskSpace> FreeSpace(const std::string& folder) const override {
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(Widen(folder).c_str(), &available, &total, nullptr)) return std::nullopt;
    return DiskSpace{available.QuadPart, total.QuadPart};
  }

  PhysicalPosition CursorPosition() const override {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
  }

  Result<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes) const override {
    return DecodeImageWithWic(bytes);
  }
  std::string AssetOrigin(std::string_view scheme, bool https) const override {
    return WebView2AssetOrigin(scheme, https);
  }
  std::string BridgePostFunction(std::string_view) const override {
    // WebView2 has one channel per view; its messages arrive through WebMessageReceived.
    return "(() => { const w = window.chrome.webview; return w.postMessage.bind(w); })()";
  }
  std::string BridgeListenFunction() const override {
    // The host's texts come as web messages (Win32Window::PostToShim), to the top frame only.
    return "((receive) => window.chrome.webview.addEventListener(\"message\", (e) => receive(e.data)))";
  }
  Result<bool> ClaimProfile(std::string_view, const std::optional<std::string>&) override {
    // Instances on one profile share the runtime's browser process, and with it one session.
    return true;
  }

 private:
  static LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kRunTaskMessage) {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      GuardCallback([&] { (*task)(); });
      return 0;
    }
    if (message == WM_TIMER) {
      WindowTimer::Fire(wparam);
      return 0;
    }
    if (message == kQuitMessage && self) {
      self->Quit(static_cast<int>(wparam));
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  DWORD thread_id_ = 0;
  bool com_initialized_ = false;
  HWND task_window_ = nullptr;
  bool runtime_present_ = false;
  int quit_code_ = 0;
};

}  // namespace

void HoldException(std::exception_ptr error) {
  if (!g_held_exception) g_held_exception = error;
  PostQuitMessage(kFatalExitCode);
}

void RethrowHeldException() {
  if (g_held_exception) std::rethrow_exception(std::exchange(g_held_exception, nullptr));
}

}  // namespace win32

std::unique_ptr<Backend> CreatePlatformBackend() { return std::make_unique<win32::Win32Backend>(); }

}  // namespace shell
