// Tells a window what the system says of the network.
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

// Follows the system's IP interfaces for `window`, posting kNetworkChangedMessage now and at each
// change. No notification is posted once this is destroyed.
class NetworkWatch {
 public:
  explicit NetworkWatch(HWND window);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  HANDLE notification_ = nullptr;
};

}  // namespace shell::win32
