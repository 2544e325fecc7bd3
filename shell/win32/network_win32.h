// Tells a window what the system says of the network.
#pragma once

#include <windows.h>

struct INetworkListManager;
struct IConnectionPoint;

namespace shell::win32 {

// Posted to a window with wParam 1 when the system has a way to the network, 0 when it has none.
inline constexpr UINT kNetworkChangedMessage = WM_APP + 3;

// What the system's notification does, from whichever thread it runs on: the core is reached only
// from the window's own loop.
inline void PostNetworkChange(HWND window, bool reachable) {
  PostMessageW(window, kNetworkChangedMessage, reachable ? 1 : 0, 0);
}

// Follows the system's way to the internet for `window`, posting kNetworkChangedMessage now and at
// each change. No notification is posted once this is destroyed. Made and destroyed on the window's
// thread, whose apartment the manager's events come through.
class NetworkWatch {
 public:
  explicit NetworkWatch(HWND window);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  INetworkListManager* manager_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace shell::win32
