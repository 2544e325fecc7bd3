// The Network List Manager says whether the system reaches the internet, and tells when that
// changes. Counting connected interfaces would not do: Hyper-V, WSL and VPN adapters stay up with
// no way out, so on those machines the network would never come back. The window's thread is a
// single-threaded apartment, so the manager's events arrive there, through its message loop.
#include "shell/win32/network_win32.h"

#include <netlistmgr.h>
#include <ocidl.h>

namespace shell::win32 {
namespace {

bool ReachesInternet(NLM_CONNECTIVITY connectivity) {
  return (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
}

// Hears the manager's connectivity changes and posts each to the window, like any notification.
// A COM object is deleted by its own Release only, never through its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ConnectivitySink final : public INetworkListManagerEvents {
 public:
  explicit ConnectivitySink(HWND window) : window_(window) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INetworkListManagerEvents)) {
      *object = static_cast<INetworkListManagerEvents*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    // The window's handle, not a pointer: a change racing the window's end posts to nothing.
    PostNetworkChange(window_, ReachesInternet(connectivity));
    return S_OK;
  }

 private:
  HWND window_;
  LONG references_ = 1;
};
#pragma GCC diagnostic pop

}  // namespace

NetworkWatch::NetworkWatch(HWND window) {
  // Without the manager the page's own waits still retry; nothing else depends on this.
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                              reinterpret_cast<void**>(&manager_))) ||
      !manager_) {
    manager_ = nullptr;
    return;
  }
  // What the system says at first is no news for the core; only a return after a loss is.
  NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
  if (SUCCEEDED(manager_->GetConnectivity(&connectivity))) PostNetworkChange(window, ReachesInternet(connectivity));
  IConnectionPointContainer* container = nullptr;
  if (FAILED(manager_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
      !container) {
    return;
  }
  if (SUCCEEDED(container->FindConnectionPoint(IID_INetworkListManagerEvents, &point_)) && point_) {
    auto* sink = new ConnectivitySink(window);
    if (FAILED(point_->Advise(sink, &cookie_))) {
      point_->Release();
      point_ = nullptr;
    }
    sink->Release();  // the connection point holds it while advised
  }
  container->Release();
}

NetworkWatch::~NetworkWatch() {
  if (point_) {
    point_->Unadvise(cookie_);
    point_->Release();
  }
  if (manager_) manager_->Release();
}

}  // namespace shell::win32
