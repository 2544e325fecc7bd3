// Small COM helpers for the C-layout interfaces of webview2_abi.h: an owning
// reference and objects of our own that implement a one-method handler.
#pragma once

#include "shell/win32/event_guard.h"
#include "shell/win32/webview2_abi.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace webview2 {

// The object's IUnknown: slots 0 to 2 of every interface, however its table is declared.
template <class T>
IUnknown* Unknown(T* pointer) {
  return reinterpret_cast<IUnknown*>(pointer);
}

// Owns one reference to an interface of the C layout.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns.
  static ComRef Adopt(T* pointer) {
    ComRef ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Takes a reference of its own to a pointer the caller only borrows.
  static ComRef Share(T* pointer) {
    if (pointer) Unknown(pointer)->AddRef();
    return Adopt(pointer);
  }
  ComRef(const ComRef& other) : pointer_(other.pointer_) {
    if (pointer_) Unknown(pointer_)->AddRef();
  }
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() { Reset(); }

  void Reset() {
    if (T* old = std::exchange(pointer_, nullptr)) Unknown(old)->Release();
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Out-parameter slot; drops the current reference first.
  T** Put() {
    Reset();
    return &pointer_;
  }
  // QueryInterface for another interface of the same object.
  template <class U>
  ComRef<U> As() const {
    ComRef<U> other;
    if (pointer_) Unknown(pointer_)->QueryInterface(U::kIid, reinterpret_cast<void**>(other.Put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

inline bool SameIid(REFIID a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// A reference-counted object implementing a handler interface (IUnknown plus
// Invoke at slot 3) by calling a std::function. No exception leaves Invoke: the
// runtime is not C++ and cannot unwind. One is held for the loop, which raises it
// again once it has control back, so a fatal error in an event still ends the
// process with its own message.
template <class Iface, class... Args>
class Callback final : public Iface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // Returns the object with one reference owned by the caller.
  static ComRef<Iface> Create(Function function) {
    return ComRef<Iface>::Adopt(new Callback(std::move(function)));
  }

 private:
  using Vtbl = std::remove_cv_t<std::remove_pointer_t<decltype(Iface::lpVtbl)>>;

  explicit Callback(Function function) : function_(std::move(function)) { this->lpVtbl = &kVtbl; }

  static HRESULT STDMETHODCALLTYPE QueryInterface(Iface* self, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, Iface::kIid)) {
      *object = self;
      AddRef(self);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE AddRef(Iface* self) { return ++static_cast<Callback*>(self)->references_; }
  static ULONG STDMETHODCALLTYPE Release(Iface* self) {
    auto* callback = static_cast<Callback*>(self);
    const ULONG left = --callback->references_;
    if (left == 0) delete callback;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE Invoke(Iface* self, Args... args) {
    HRESULT result = E_UNEXPECTED;
    shell::win32::GuardCallback([&] { result = static_cast<Callback*>(self)->function_(args...); });
    return result;
  }

  static constexpr Vtbl kVtbl{&QueryInterface, &AddRef, &Release, &Invoke};
  std::atomic<ULONG> references_{1};
  Function function_;
};

using EnvironmentCompletedHandler =
    Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompletedHandler =
    Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAddedHandler =
    Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptRunHandler = Callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using DevToolsCallHandler = Callback<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, HRESULT, LPCWSTR>;
using DownloadStartingHandler =
    Callback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
using BrowserExitedHandler = Callback<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                                      ICoreWebView2BrowserProcessExitedEventArgs*>;
using MoveFocusRequestedHandler = Callback<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller*,
                                           ICoreWebView2MoveFocusRequestedEventArgs*>;

// A string the callee allocated with CoTaskMemAlloc.
struct CoTaskMemFreer {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

// A CoTaskMemAlloc copy for out-parameters the caller frees; null on exhaustion.
LPWSTR CoTaskCopy(std::wstring_view text);

}  // namespace webview2
