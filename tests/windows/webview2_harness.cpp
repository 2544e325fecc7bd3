// Test program for the WebView2 layer under Wine: one window holding a
// webview2::View, with callbacks that only report what reaches them, so a
// test can follow a request from the (fake) runtime through the view and
// back. Decisions belong to the core; the answers here are fixed echoes.
//
//   webview2_harness.exe               creates the view, runs until closed
//   webview2_harness.exe --version     prints the available runtime version
//
// Exit codes: 0 after the window closed, 1 when --version finds no runtime,
// 101 when the view cannot be created.
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/utf16.h"

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

using shell::win32::Narrow;

std::unique_ptr<webview2::View> g_view;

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

void Print(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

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

  // Inputs as the core's rules would get them on this machine.
  // TODO(engine_env): take profile folder, engine arguments and language from
  // the core's rules once shell/core/engine_env lands.
  webview2::ViewOptions options;
  if (const auto localAppData = webview2::LocalAppDataFolder()) options.profileFolder = *localAppData + "\\ru.veltarin.desktop";
  options.engineArguments = "--harness-argument=1 --second";
  options.language = webview2::UserUiLanguage().value_or("");
  options.zoomControl = false;
  options.scripts = {"window.harnessFirst = 1;", "window.harnessSecond = \"two\";"};
  options.assetOrigin = "http://veltarin.localhost";
  options.url = "https://service.invalid/";

  webview2::ViewCallbacks callbacks;
  callbacks.assetRequest = [](const std::string& url, const std::string& method) {
    Print("asset " + method + " " + url);
    webview2::AssetResponse response;
    response.headers = {{"Content-Type", "text/html"}, {"X-Harness", "1"}};
    response.body = "<p>" + method + " " + url + "</p>";
    return response;
  };
  callbacks.webMessage = [](const std::string& message, const std::string& source) {
    Print("message " + source + " " + message);
    if (!g_view) return;
    g_view->PostWebMessage("echo " + source + " " + message);
    g_view->ExecuteScript("window.harnessReplies = (window.harnessReplies || 0) + 1;");
  };
  callbacks.newWindow = [](const std::string& url) {
    Print("new_window " + url);
    return url.find("allow-popup") != std::string::npos ? webview2::NewWindowVerdict::kAllow
                                                        : webview2::NewWindowVerdict::kDeny;
  };

  auto created = webview2::View::Create(window, options, std::move(callbacks));
  if (!created.view) {
    std::fprintf(stderr, "view failed: %s (0x%08lX)\n", created.failedStep.c_str(),
                 static_cast<unsigned long>(created.error));
    return 101;
  }
  g_view = std::move(created.view);
  Print("view ready at " + g_view->Source());

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  g_view.reset();
  return static_cast<int>(message.wParam);
}
