// Interface notifications (iphlpapi) rather than the Network List Manager's events: one call and a
// plain callback, where the manager wants a COM sink advised through a connection point. The
// callback runs on a system thread, so it only reads the state and posts it to the window.
#include "shell/win32/network_win32.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

namespace shell::win32 {
namespace {

// Whether an interface that reaches beyond this machine is connected. Loopback is always up, and
// tunnel pseudo-interfaces (Teredo, ISATAP) stay up with nothing under them.
bool NetworkReachable() {
  MIB_IPINTERFACE_TABLE* table = nullptr;
  // Unreadable: assume a network, so that a return is never announced without one.
  if (GetIpInterfaceTable(AF_UNSPEC, &table) != NO_ERROR) return true;
  bool reachable = false;
  for (ULONG i = 0; i < table->NumEntries && !reachable; ++i) {
    const MIB_IPINTERFACE_ROW& row = table->Table[i];
    const auto type = row.InterfaceLuid.Info.IfType;
    reachable = row.Connected && type != IF_TYPE_SOFTWARE_LOOPBACK && type != IF_TYPE_TUNNEL;
  }
  FreeMibTable(table);
  return reachable;
}

// The context is the window's handle, not a pointer: a notification racing the window's end posts
// to a handle that no longer exists, which fails harmlessly.
void NETIOAPI_API_ OnInterfaceChange(void* window, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
  PostNetworkChange(static_cast<HWND>(window), NetworkReachable());
}

}  // namespace

NetworkWatch::NetworkWatch(HWND window) {
  PostNetworkChange(window, NetworkReachable());
  // Without notifications the page's own waits still retry; nothing else depends on them.
  if (NotifyIpInterfaceChange(AF_UNSPEC, &OnInterfaceChange, window, FALSE, &notification_) != NO_ERROR)
    notification_ = nullptr;
}

NetworkWatch::~NetworkWatch() {
  // A callback already under way only posts to the window's handle (see OnInterfaceChange).
  if (notification_) CancelMibChangeNotify2(notification_);
}

}  // namespace shell::win32
