// Test program for the WebView2 view under Wine: one window holding a
// WebView2View, with a delegate that only reports what reaches it, so a test
// can follow a request from the (fake) runtime through the view and back.
// Decisions belong to the core; the answers here are fixed echoes.
//
//   webview2_harness.exe [--private] [--background]   creates the view, runs until closed;
//                                      --private: an incognito view; --background: the
//                                      record's colour #204060
//   webview2_harness.exe --version     prints the available runtime version
//
// A new-window request for a host "fatal.invalid" raises a fatal error in the delegate.
// Exit codes: 0 after the window closed, 1 when --version finds no runtime,
// 101 when the view cannot be created or after a fatal error.
#include "shell/core/engine_env.h"
#include "shell/core/fatal.h"
#include "shell/core/os.h"
#include "shell/win32/event_guard.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/utf16.h"

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

using shell::win32::Narrow;

std::unique_ptr<shell::win32::WebView2View> g_view;

void Print(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

class EchoDelegate final : public shell::ViewDelegate {
 public:
  shell::NewWindowResponse OnNewWindowRequested(const shell::Url& url, const shell::NewWindowFeatures&) override {
    const std::string text = url.Serialize();
    Print("new_window " + text);
    if (url.host == "fatal.invalid") throw shell::FatalError("fatal error in an event of the view");
    return text.find("allow-popup") != std::string::npos ? shell::NewWindowResponse::allow
                                                         : shell::NewWindowResponse::deny;
  }

  void OnBridgeMessage(std::string_view message, std::string_view page_url,
                       std::unique_ptr<shell::BridgeReply>) override {
    const std::string line = std::string(page_url) + " " + std::string(message);
    Print("message " + line);
    if (!g_view) return;
    g_view->PostWebMessage("echo " + line);
  }

  // Echoes the path it was asked for; "/missing" has no answer.
  std::optional<shell::AssetResponse> OnAssetRequest(std::string_view path, std::optional<std::string_view>) override {
    Print("asset " + std::string(path));
    if (path == "/missing") return std::nullopt;
    const std::string body = "<p>" + std::string(path) + "</p>";
    return shell::AssetResponse{200, "text/html", {body.begin(), body.end()}};
  }

  void OnDocumentReplaced() override { Print("document replaced"); }
  void OnCloseRequested(shell::CloseRequest) override { Print("close requested"); }
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (g_view) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        g_view->SetBounds(bounds);
      }
      return 0;
    case WM_CLOSE:
      g_view.reset();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

bool HasFlag(int argc, wchar_t** argv, const wchar_t* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], flag) == 0) return true;
  }
  return false;
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wcscmp(argv[1], L"--version") == 0) {
    const auto version = webview2::AvailableBrowserVersion();
    if (!version) return 1;
    Print("version " + Narrow(*version));
    return 0;
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"WebView2Harness";
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"WebView2 harness", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 800, 600, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 101;
  ShowWindow(window, SW_SHOWNORMAL);

  // Profile folder and language by the core's rules from what this machine says.
  const shell::UserEnvironment user = shell::ReadUserEnvironment();
  shell::ViewOptions options;
  if (auto profile = shell::ProfileFolder(std::nullopt, "ru.veltarin.desktop", user)) options.profile_dir = *profile;
  options.engine_args = "--harness-argument=1 --second";
  const auto languages = shell::EngineLanguages(user.ui_locales);
  if (!languages.empty()) options.language = languages.front();
  options.zoom_hotkeys = false;
  options.bridge_scripts = {"window.harnessFirst = 1;"};
  options.page_scripts = {"window.harnessSecond = \"two\";"};
  options.asset_scheme = "veltarin";
  options.url = "https://service.invalid/";
  options.ephemeral = HasFlag(argc, argv, L"--private");
  if (HasFlag(argc, argv, L"--background")) options.background = shell::Color{0x20, 0x40, 0x60, 0xff};

  // The loop's timers; its own loop below dispatches their messages.
  const auto loop = shell::CreatePlatformBackend();
  shell::AppDelegate app;
  if (auto ready = loop->Init(app); !ready) {
    std::fprintf(stderr, "%s\n", ready.error().message.c_str());
    return 101;
  }
  EchoDelegate delegate;
  auto created = shell::win32::WebView2View::Create(window, options, &delegate, *loop);
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().message.c_str());
    return 101;
  }
  g_view = std::move(*created);
  Print("view ready at " + g_view->Source());

  MSG message;
  try {
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      shell::win32::RethrowHeldException();
    }
    shell::win32::RethrowHeldException();
  } catch (const shell::FatalError& error) {
    std::fprintf(stderr, "fatal: %s\n", error.what());
    g_view.reset();
    return shell::kFatalExitCode;
  }
  g_view.reset();
  return static_cast<int>(message.wParam);
}
