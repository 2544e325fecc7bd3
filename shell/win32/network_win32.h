// Tells a window when the system's network comes back.
#pragma once

#include <windows.h>

namespace shell::win32 {

// Posted to a window with wParam 1 when the system has a way to the network, 0 when it has none.
inline constexpr UINT kNetworkChangedMessage = WM_APP + 3;

// What the system's notification does, from whichever thread it runs on: the core is reached only
// from the window's own loop.
inline void PostNetworkChange(HWND window, bool reachable) {
  PostMessageW(window, kNetworkChangedMessage, reachable ? 1 : 0, 0);
}

// Follows the system's IP interfaces for `window`, which answers kNetworkChangedMessage with
// Changed(). No notification is posted once this is destroyed.
class NetworkWatch {
 public:
  explicit NetworkWatch(HWND window);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // True when `reachable` is a way back after none: only that is news.
  bool Changed(bool reachable);

 private:
  HANDLE notification_ = nullptr;
  bool reachable_;
};

}  // namespace shell::win32
