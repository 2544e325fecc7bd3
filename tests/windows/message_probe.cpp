// Asks whether the UI thread of a program running against the fake WebView2
// runtime still answers messages, both ways a thread gets them:
//   sent:   WM_NULL to the program's top-level window through SendMessageTimeoutW,
//           as Windows itself probes for a hung window;
//   posted: a ping posted to the fake runtime's task window on that thread,
//           answered by a message posted back (see fake_webview2.cpp). A thread
//           that waits inside a call may still take sent messages (Wine's
//           WaitForInputIdle and DDE waits do) while posted ones and input wait.
//
//   message_probe.exe <window class> <timeout in ms>
//
// Prints one line per way, "sent answered" or "sent no answer <error>", then
// "posted answered" or "posted no answer". Exits 0 when both were answered, 1
// when not, 2 when a window is missing.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr UINT kPing = WM_APP + 2;
constexpr UINT kPong = WM_APP + 3;

bool Sent(HWND window, UINT timeout) {
  DWORD_PTR result = 0;
  // No SMTO_ABORTIFHUNG: the point is to wait and see, not to trust the system's verdict.
  if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ERRORONEXIT, timeout, &result)) {
    std::printf("sent answered\n");
    return true;
  }
  std::printf("sent no answer %lu\n", GetLastError());
  return false;
}

bool Posted(HWND tasks, UINT timeout) {
  HWND self = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const UINT_PTR timer = SetTimer(nullptr, 0, timeout, nullptr);
  bool answered = false;
  if (self && timer && PostMessageW(tasks, kPing, reinterpret_cast<WPARAM>(self), 0)) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == kPong) {
        answered = true;
        break;
      }
      if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) break;
      DispatchMessageW(&message);
    }
  }
  std::printf(answered ? "posted answered\n" : "posted no answer\n");
  return answered;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: message_probe <window class> <timeout in ms>\n");
    return 2;
  }
  HWND window = FindWindowW(argv[1], nullptr);
  HWND tasks = FindWindowExW(HWND_MESSAGE, nullptr, L"FakeWebView2Tasks", nullptr);
  if (!window || !tasks) {
    std::printf("no window\n");
    return 2;
  }
  const UINT timeout = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
  const bool sent = Sent(window, timeout);
  const bool posted = Posted(tasks, timeout);
  return sent && posted ? 0 : 1;
}
