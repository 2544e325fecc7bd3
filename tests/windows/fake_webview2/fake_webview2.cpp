// A stand-in for the WebView2 runtime DLL, for tests under Wine only.
//
// It is built from the shell's own declarations (shell/win32/webview2_abi.h),
// so it checks the shell's logic — what it asks the runtime for and how it
// answers the runtime's events — and NOT the binary interface: a slot or IID
// declared wrongly would be wrong here in the same way. The real runtime
// remains the only check of the ABI beyond the compile-time slot pins.
//
// Laid out as <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll, so pointing
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (or a registry registration) at <folder>
// makes the shell's loader pick it up.
//
// FAKE_WEBVIEW2_LOG   file that receives one UTF-8 line per thing the shell
//                     asked for ("navigate https://...", "setting ...").
// FAKE_WEBVIEW2_CUES  file of events to raise, one per line, in order, once
//                     the first navigation has started, each on the view that
//                     navigated last:
//                       new-window <url>   (a request the runtime calls user-initiated)
//                       new-window-unasked <url>   (one it does not: a script's, with no gesture)
//                       web-message <source url> <string>
//                       web-message-json <source url> <json>
//                     A web-message string is written escaped as the log
//                     escapes it (\n, \t, \r, \\), and "{const NAME}" in it
//                     stands for the string in `const NAME = "...";` of the
//                     scripts added so far, as code in the page would see it.
//                       resource <method> <url>
//                       content-loading <url>   (a new document at <url> replaces the page)
//                       navigation-failed <status> <url>   (a navigation of the top frame
//                                        to <url> starts and fails with the web error
//                                        <status>, named as process-failed kinds are:
//                                        cannot-connect, timeout, ...)
//                       close            (WM_CLOSE to the view's parent)
//                       window-close-requested   (the page called window.close(); raised
//                                        only while one document was shown, as browsers do)
//                       process-failed <kind> [<reason>]   (ProcessFailed; <kind> and
//                                        <reason> as the enumerations name them, lower
//                                        case, "-" for "_": browser-process-exited, ...,
//                                        out-of-memory)
//                       navigation-http <status> <url>   (a navigation of the top frame to
//                                        <url> that the service answers with the HTTP
//                                        <status> and a page)
//                       download <url>   (a navigation of the top frame to <url> whose answer
//                                        is a file)
//                       log <text>       (nothing but a line in the log)
//                       await-navigation (the next cue comes once the view is asked to
//                                        navigate to an address)
//                       await-script     (the next cue comes once the view is asked to
//                                        run a script)
//                       network-lost, network-back   (the system's word that the network
//                                        went or came back, told to the view's parent as the
//                                        shell's own notification tells it)
//                     After browser-process-exited the view is closed, as the
//                     runtime closes it, and the remaining cues wait until a view
//                     of a new environment navigates. After render-process-unresponsive
//                     scripts get no answer until the renderer is gone.
//
// NavigateToString runs as a navigation of its own: NavigationStarting (about:blank),
// SourceChanged, ContentLoading and NavigationCompleted, each posted. The DevTools call
// Page.crash ends the renderer: ProcessFailed render-process-exited follows.
// FAKE_WEBVIEW2_FAIL  "environment" or "controller": report E_FAIL for it;
//                     "environment-never" or "controller-never": never answer its creation;
//                     "browser-exit": the browser process ends before the view is made;
//                     "page-crash": the DevTools call Page.crash fails and ends nothing.
// The view's content is a child window of the parent that takes the keyboard only through
// MoveFocus; GetProcessInfos lists a renderer that is a real (suspended) process.
//
// Its message-only task window (class "FakeWebView2Tasks") lives on the thread
// that created the environment, the shell's UI thread. WM_APP+2 posted to it
// with a window in wParam is answered by posting WM_APP+3 to that window: a
// probe of whether that thread still gets to its posted messages.
#include "shell/win32/network_win32.h"
#include "shell/win32/webview2_abi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using namespace webview2;

namespace {

// ---------------------------------------------------------------------------
// Text helpers and the log

std::string Utf8(const wchar_t* text) {
  if (!text) return "(null)";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(units > 0 ? units - 1 : 0, L'\0');
  if (units > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), units);
  return out;
}

// One log line per event: control characters escaped, so a field never spans lines.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes Escape, for strings written in cues.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

// `text` as a JSON string, the way a posted string also arrives as JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::optional<std::string> Variable(const char* name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (!value || !*value) return std::nullopt;
  return Utf8(value);
}

void Log(const std::string& line) {
  static const std::optional<std::string> path = Variable("FAKE_WEBVIEW2_LOG");
  if (!path) return;
  FILE* file = _wfopen(Wide(*path).c_str(), L"ab");
  if (!file) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

LPWSTR CoTaskCopy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

bool FailureRequested(const char* what) { return Variable("FAKE_WEBVIEW2_FAIL") == std::string(what); }

// Glob of WebResourceRequested filters: '*' any run, '?' one character, '\' escapes.
bool GlobMatch(const wchar_t* pattern, const wchar_t* text) {
  if (*pattern == L'\0') return *text == L'\0';
  if (*pattern == L'*') return GlobMatch(pattern + 1, text) || (*text && GlobMatch(pattern, text + 1));
  if (*pattern == L'?') return *text && GlobMatch(pattern + 1, text + 1);
  if (*pattern == L'\\' && pattern[1]) ++pattern;
  return *text == *pattern && GlobMatch(pattern + 1, text + 1);
}

// ---------------------------------------------------------------------------
// Asynchronous delivery through the caller's message loop, as the runtime does.

std::deque<std::function<void()>> g_tasks;
HWND g_taskWindow = nullptr;
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kPing = WM_APP + 2;
constexpr UINT kPong = WM_APP + 3;
constexpr UINT kRendererGone = WM_APP + 4;  // the renderer's stand-in ended
void RendererGone();

LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) {
    PostMessageW(reinterpret_cast<HWND>(wParam), kPong, 0, 0);
    return 0;
  }
  if (message == kRendererGone) {
    RendererGone();
    return 0;
  }
  if (message == kRunTask && !g_tasks.empty()) {
    auto task = std::move(g_tasks.front());
    g_tasks.pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Post(std::function<void()> task) {
  if (!g_taskWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TaskWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FakeWebView2Tasks";
    RegisterClassW(&windowClass);
    g_taskWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
  }
  g_tasks.push_back(std::move(task));
  PostMessageW(g_taskWindow, kRunTask, 0, 0);
}

// ---------------------------------------------------------------------------
// Objects: each fake class derives from the declared interface, owns a
// static table, and fills placeholder slots with NotImplemented.

HRESULT STDMETHODCALLTYPE NotImplemented() { return E_NOTIMPL; }
const Slot kNotImplemented = reinterpret_cast<Slot>(&NotImplemented);

template <class Derived, class Iface>
struct Object : Iface {
  ULONG references = 1;
  static Derived* From(Iface* self) { return static_cast<Derived*>(self); }
  static HRESULT STDMETHODCALLTYPE QueryInterface(Iface* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, Iface::kIid) || From(self)->Offers(riid)) {
      *out = self;
      AddRef(self);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE AddRef(Iface* self) { return ++From(self)->references; }
  static ULONG STDMETHODCALLTYPE Release(Iface* self) {
    const ULONG left = --From(self)->references;
    if (left == 0) delete From(self);
    return left;
  }
  bool Offers(REFIID) const { return false; }
};

// Through IUnknown: slots 0 to 2 of every interface, however its table is declared.
template <class T>
void AddRefIf(T* p) {
  if (p) reinterpret_cast<IUnknown*>(p)->AddRef();
}
template <class T>
void ReleaseIf(T* p) {
  if (p) reinterpret_cast<IUnknown*>(p)->Release();
}

// --- settings (answers for Settings and Settings2: same table) --------------

struct Settings : Object<Settings, ICoreWebView2Settings2> {
  BOOL values[10] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
  bool Offers(REFIID riid) const { return IsEqualGUID(riid, ICoreWebView2Settings::kIid); }

  template <int index>
  static HRESULT STDMETHODCALLTYPE Get(ICoreWebView2Settings2* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = From(self)->values[index];
    return S_OK;
  }
  template <int index>
  static HRESULT STDMETHODCALLTYPE Put(ICoreWebView2Settings2* self, BOOL value) {
    static constexpr const char* kNames[] = {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
                                             "IsStatusBarEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
                                             "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled"};
    From(self)->values[index] = value;
    Log(std::string("setting ") + kNames[index] + " " + std::to_string(value));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetUserAgent(ICoreWebView2Settings2*, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(L"FakeWebView2");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutUserAgent(ICoreWebView2Settings2*, LPCWSTR value) {
    Log("setting UserAgent " + Escape(Utf8(value)));
    return S_OK;
  }
  static inline const ICoreWebView2Settings2Vtbl kVtbl{
      QueryInterface, AddRef, Release, Get<0>, Put<0>, Get<1>, Put<1>, Get<2>, Put<2>, Get<3>, Put<3>, Get<4>, Put<4>,
      Get<5>, Put<5>, Get<6>, Put<6>, Get<7>, Put<7>, Get<8>, Put<8>, GetUserAgent, PutUserAgent};
  Settings() { lpVtbl = &kVtbl; }
  bool WebMessagesEnabled() const { return values[1]; }
};

// --- event arguments ---------------------------------------------------------

struct NewWindowArgs : Object<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs> {
  std::wstring uri;
  BOOL handled = FALSE;
  ICoreWebView2* newWindow = nullptr;
  // Microsoft's reference of get_IsUserInitiated: TRUE when the request came from a user gesture,
  // such as a click on a link with a target; FALSE for a script's window.open without one.
  BOOL userInitiated = TRUE;

  static HRESULT STDMETHODCALLTYPE GetUri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = CoTaskCopy(From(self)->uri);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutNewWindow(ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2* window) {
    AddRefIf(window);
    ReleaseIf(From(self)->newWindow);
    From(self)->newWindow = window;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetNewWindow(ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2** window) {
    if (!window) return E_POINTER;
    *window = From(self)->newWindow;
    AddRefIf(*window);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutHandled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
    From(self)->handled = handled;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetHandled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* handled) {
    if (!handled) return E_POINTER;
    *handled = From(self)->handled;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetIsUserInitiated(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = From(self)->userInitiated;
    return S_OK;
  }
  static inline const ICoreWebView2NewWindowRequestedEventArgsVtbl kVtbl{
      QueryInterface, AddRef,     Release,           GetUri,          PutNewWindow,    GetNewWindow,
      PutHandled,     GetHandled, GetIsUserInitiated, kNotImplemented, kNotImplemented};
  NewWindowArgs() { lpVtbl = &kVtbl; }
  ~NewWindowArgs() { ReleaseIf(newWindow); }
};

struct WebMessageArgs : Object<WebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring source;
  std::wstring json;
  std::optional<std::wstring> text;  // set when a string was posted

  static HRESULT STDMETHODCALLTYPE GetSource(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(From(self)->source);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetJson(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(From(self)->json);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE TryGetString(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!From(self)->text) return E_INVALIDARG;
    *value = CoTaskCopy(*From(self)->text);
    return S_OK;
  }
  static inline const ICoreWebView2WebMessageReceivedEventArgsVtbl kVtbl{QueryInterface, AddRef,  Release,
                                                                      GetSource,      GetJson, TryGetString};
  WebMessageArgs() { lpVtbl = &kVtbl; }
};

constexpr const char* kProcessFailedReasons[] = {"unexpected", "unresponsive", "terminated", "crashed",
                                                 "launch-failed", "out-of-memory", "profile-deleted"};

constexpr const char* kWebErrorStatuses[] = {
    "unknown", "certificate-common-name-is-incorrect", "certificate-expired", "client-certificate-contains-errors",
    "certificate-revoked", "certificate-is-invalid", "server-unreachable", "timeout",
    "error-http-invalid-server-response", "connection-aborted", "connection-reset", "disconnected", "cannot-connect",
    "host-name-not-resolved", "operation-canceled", "redirect-failed", "unexpected-error",
    "valid-authentication-credentials-required", "valid-proxy-authentication-required"};

// The index of `name` in `names`, or -1.
template <std::size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

constexpr const char* kProcessFailedKinds[] = {
    "browser-process-exited", "render-process-exited", "render-process-unresponsive",
    "frame-render-process-exited", "utility-process-exited", "sandbox-helper-process-exited",
    "gpu-process-exited", "ppapi-plugin-process-exited", "ppapi-broker-process-exited", "unknown-process-exited"};

// Answers as ICoreWebView2ProcessFailedEventArgs2 too, which begins with the same slots.
struct ProcessFailedArgs : Object<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs2> {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  bool Offers(REFIID riid) const { return IsEqualGUID(riid, ICoreWebView2ProcessFailedEventArgs::kIid); }
  static HRESULT STDMETHODCALLTYPE GetKind(ICoreWebView2ProcessFailedEventArgs2* self,
                                           COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
    if (!value) return E_POINTER;
    *value = From(self)->kind;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetReason(ICoreWebView2ProcessFailedEventArgs2* self,
                                             COREWEBVIEW2_PROCESS_FAILED_REASON* value) {
    if (!value) return E_POINTER;
    *value = From(self)->reason;
    return S_OK;
  }
  static inline const ICoreWebView2ProcessFailedEventArgs2Vtbl kVtbl{
      QueryInterface, AddRef, Release, GetKind, GetReason, kNotImplemented, kNotImplemented, kNotImplemented};
  ProcessFailedArgs() { lpVtbl = &kVtbl; }
  ICoreWebView2ProcessFailedEventArgs* Base() { return reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(
      static_cast<ICoreWebView2ProcessFailedEventArgs2*>(this)); }
};

struct NavigationStartingArgs : Object<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  UINT64 id = 0;
  static HRESULT STDMETHODCALLTYPE GetUri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(From(self)->uri);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetId(ICoreWebView2NavigationStartingEventArgs* self, UINT64* value) {
    if (!value) return E_POINTER;
    *value = From(self)->id;
    return S_OK;
  }
  static inline const ICoreWebView2NavigationStartingEventArgsVtbl kVtbl{
      QueryInterface,  AddRef,          Release,         GetUri, kNotImplemented,
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, GetId};
  NavigationStartingArgs() { lpVtbl = &kVtbl; }
};

// Answers as ICoreWebView2NavigationCompletedEventArgs2 too, whose table begins with the base's.
struct NavigationCompletedArgs : Object<NavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs2> {
  using Base = ICoreWebView2NavigationCompletedEventArgs;
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
  int httpStatus = 0;
  bool Offers(REFIID riid) const { return IsEqualGUID(riid, Base::kIid); }
  static NavigationCompletedArgs* Of(Base* self) {
    return From(reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs2*>(self));
  }
  static HRESULT STDMETHODCALLTYPE GetSuccess(Base* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = Of(self)->success;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetStatus(Base* self, COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    if (!value) return E_POINTER;
    *value = Of(self)->status;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetId(Base* self, UINT64* value) {
    if (!value) return E_POINTER;
    *value = Of(self)->id;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetHttpStatus(ICoreWebView2NavigationCompletedEventArgs2* self, int* value) {
    if (!value) return E_POINTER;
    *value = From(self)->httpStatus;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE BaseQueryInterface(Base* self, REFIID riid, void** out) {
    return QueryInterface(reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs2*>(self), riid, out);
  }
  static ULONG STDMETHODCALLTYPE BaseAddRef(Base* self) {
    return AddRef(reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs2*>(self));
  }
  static ULONG STDMETHODCALLTYPE BaseRelease(Base* self) {
    return Release(reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs2*>(self));
  }
  static inline const ICoreWebView2NavigationCompletedEventArgs2Vtbl kVtbl{
      {BaseQueryInterface, BaseAddRef, BaseRelease, GetSuccess, GetStatus, GetId}, GetHttpStatus};
  NavigationCompletedArgs() { lpVtbl = &kVtbl; }
  Base* AsBase() { return reinterpret_cast<Base*>(static_cast<ICoreWebView2NavigationCompletedEventArgs2*>(this)); }
};

struct ContentLoadingArgs : Object<ContentLoadingArgs, ICoreWebView2ContentLoadingEventArgs> {
  UINT64 id = 0;
  static HRESULT STDMETHODCALLTYPE GetIsErrorPage(ICoreWebView2ContentLoadingEventArgs*, BOOL* value) {
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetId(ICoreWebView2ContentLoadingEventArgs* self, UINT64* value) {
    if (!value) return E_POINTER;
    *value = From(self)->id;
    return S_OK;
  }
  static inline const ICoreWebView2ContentLoadingEventArgsVtbl kVtbl{QueryInterface, AddRef, Release, GetIsErrorPage,
                                                                   GetId};
  ContentLoadingArgs() { lpVtbl = &kVtbl; }
};

struct MoveFocusArgs : Object<MoveFocusArgs, ICoreWebView2MoveFocusRequestedEventArgs> {
  COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
  BOOL handled = FALSE;
  static HRESULT STDMETHODCALLTYPE GetReason(ICoreWebView2MoveFocusRequestedEventArgs* self,
                                             COREWEBVIEW2_MOVE_FOCUS_REASON* value) {
    if (!value) return E_POINTER;
    *value = From(self)->reason;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetHandled(ICoreWebView2MoveFocusRequestedEventArgs* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = From(self)->handled;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutHandled(ICoreWebView2MoveFocusRequestedEventArgs* self, BOOL value) {
    From(self)->handled = value;
    return S_OK;
  }
  static inline const ICoreWebView2MoveFocusRequestedEventArgsVtbl kVtbl{QueryInterface, AddRef,     Release,
                                                                       GetReason,      GetHandled, PutHandled};
  MoveFocusArgs() { lpVtbl = &kVtbl; }
};

struct Request : Object<Request, ICoreWebView2WebResourceRequest> {
  std::wstring uri, method;
  static HRESULT STDMETHODCALLTYPE GetUri(ICoreWebView2WebResourceRequest* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(From(self)->uri);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetMethod(ICoreWebView2WebResourceRequest* self, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(From(self)->method);
    return S_OK;
  }
  static inline const ICoreWebView2WebResourceRequestVtbl kVtbl{
      QueryInterface,  AddRef,          Release,         GetUri,          kNotImplemented,
      GetMethod,       kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented};
  Request() { lpVtbl = &kVtbl; }
};

struct Response : Object<Response, ICoreWebView2WebResourceResponse> {
  int status = 0;
  std::string reason, headers, body;
  static inline const ICoreWebView2WebResourceResponseVtbl kVtbl{
      QueryInterface,  AddRef,          Release,         kNotImplemented, kNotImplemented,
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented};
  Response() { lpVtbl = &kVtbl; }
};

struct ResourceArgs : Object<ResourceArgs, ICoreWebView2WebResourceRequestedEventArgs> {
  Request* request = nullptr;
  Response* response = nullptr;

  static HRESULT STDMETHODCALLTYPE GetRequest(ICoreWebView2WebResourceRequestedEventArgs* self,
                                              ICoreWebView2WebResourceRequest** value) {
    if (!value) return E_POINTER;
    *value = From(self)->request;
    AddRefIf(*value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetResponse(ICoreWebView2WebResourceRequestedEventArgs* self,
                                               ICoreWebView2WebResourceResponse** value) {
    if (!value) return E_POINTER;
    *value = From(self)->response;
    AddRefIf(*value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutResponse(ICoreWebView2WebResourceRequestedEventArgs* self,
                                               ICoreWebView2WebResourceResponse* value) {
    AddRefIf(value);
    ReleaseIf(static_cast<ICoreWebView2WebResourceResponse*>(From(self)->response));
    From(self)->response = static_cast<Response*>(value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetContext(ICoreWebView2WebResourceRequestedEventArgs*,
                                              COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) {
    if (!value) return E_POINTER;
    *value = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  static inline const ICoreWebView2WebResourceRequestedEventArgsVtbl kVtbl{
      QueryInterface, AddRef, Release, GetRequest, GetResponse, PutResponse, kNotImplemented, GetContext};
  ResourceArgs() { lpVtbl = &kVtbl; }
  ~ResourceArgs() {
    ReleaseIf(static_cast<ICoreWebView2WebResourceRequest*>(request));
    ReleaseIf(static_cast<ICoreWebView2WebResourceResponse*>(response));
  }
};

// --- the view ----------------------------------------------------------------

// The view was asked to run a script: an await-script cue is over (see the cues below).
void ScriptAsked();

template <class Handler>
struct HandlerList {
  std::vector<std::pair<INT64, Handler*>> entries;
  INT64 next = 1;
  HRESULT Add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    AddRefIf(handler);
    entries.emplace_back(next, handler);
    token->value = next++;
    return S_OK;
  }
  HRESULT Remove(EventRegistrationToken token) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->first == token.value) {
        ReleaseIf(it->second);
        entries.erase(it);
        return S_OK;
      }
    }
    return S_OK;
  }
  void Clear() {
    for (auto& entry : entries) ReleaseIf(entry.second);
    entries.clear();
  }
};

struct WebView : Object<WebView, ICoreWebView2> {
  HWND parent = nullptr;
  std::wstring dataFolder;  // where its browsing data goes; empty for an InPrivate view
  Settings* settings = new Settings;
  std::wstring source = L"about:blank";
  bool closed = false;  // its browser process is gone
  std::vector<std::wstring> scripts;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> webMessageHandlers;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> newWindowHandlers;
  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resourceHandlers;
  HandlerList<ICoreWebView2ContentLoadingEventHandler> contentLoadingHandlers;
  HandlerList<ICoreWebView2SourceChangedEventHandler> sourceChangedHandlers;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> processFailedHandlers;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigationStartingHandlers;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigationCompletedHandlers;
  HandlerList<ICoreWebView2WindowCloseRequestedEventHandler> closeRequestedHandlers;
  int documents = 0;  // the page's documents in the session history, for window.close()
  HandlerList<ICoreWebView2DownloadStartingEventHandler> downloadHandlers;
  UINT64 lastNavigation = 0;
  bool hung = false;  // the renderer does not answer: scripts wait
  std::vector<ICoreWebView2ExecuteScriptCompletedHandler*> heldScripts;

  // What a closed view answers: the runtime keeps the object but does nothing.
  bool Closed(const char* method) const {
    if (closed) Log(std::string("call_on_closed_view ") + method);
    return closed;
  }

  static HRESULT STDMETHODCALLTYPE GetSettings(ICoreWebView2* self, ICoreWebView2Settings** value) {
    if (!value) return E_POINTER;
    Settings* settings = From(self)->settings;
    settings->lpVtbl->AddRef(settings);
    *value = reinterpret_cast<ICoreWebView2Settings*>(static_cast<ICoreWebView2Settings2*>(settings));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetSource(ICoreWebView2* self, LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = CoTaskCopy(From(self)->source);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE Navigate(ICoreWebView2* self, LPCWSTR uri) {
    if (!uri) return E_INVALIDARG;
    if (From(self)->Closed("navigate")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Log("navigate " + Escape(Utf8(uri)));
    From(self)->KeepBrowsingData();
    From(self)->source = uri;
    From(self)->PostSourceChanged();
    CueView(From(self), true);
    return S_OK;
  }
  // add_X and remove_X of an event, for the handler list `list`.
  template <class Handler, HandlerList<Handler> WebView::*list>
  static HRESULT STDMETHODCALLTYPE Listen(ICoreWebView2* self, Handler* handler, EventRegistrationToken* token) {
    return (From(self)->*list).Add(handler, token);
  }
  template <class Handler, HandlerList<Handler> WebView::*list>
  static HRESULT STDMETHODCALLTYPE Unlisten(ICoreWebView2* self, EventRegistrationToken token) {
    return (From(self)->*list).Remove(token);
  }
  static HRESULT STDMETHODCALLTYPE AddScript(ICoreWebView2* self, LPCWSTR script,
                                             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (!script) return E_INVALIDARG;
    Log("script " + Escape(Utf8(script)));
    From(self)->scripts.emplace_back(script);
    const std::wstring id = L"script-" + std::to_wstring(From(self)->scripts.size());
    if (handler) {
      AddRefIf(handler);
      Post([handler, id] {
        handler->lpVtbl->Invoke(handler, S_OK, id.c_str());
        ReleaseIf(handler);
      });
    }
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE ExecuteScript(ICoreWebView2* self, LPCWSTR script,
                                                 ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (!script) return E_INVALIDARG;
    if (From(self)->Closed("execute_script")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Log("execute_script " + Escape(Utf8(script)));
    ScriptAsked();
    if (handler && From(self)->hung) {
      AddRefIf(handler);
      From(self)->heldScripts.push_back(handler);
    } else if (handler) {
      AddRefIf(handler);
      Post([handler] {
        handler->lpVtbl->Invoke(handler, S_OK, L"null");
        ReleaseIf(handler);
      });
    }
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE NavigateToString(ICoreWebView2* self, LPCWSTR html) {
    if (!html) return E_INVALIDARG;
    if (From(self)->Closed("navigate_to_string")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Log("html_page " + Escape(Utf8(html)));
    WebView* view = From(self);
    view->source = L"about:blank";
    const UINT64 id = ++view->lastNavigation;
    AddRefIf(static_cast<ICoreWebView2*>(view));
    Post([view, id] {
      view->RaiseNavigationStarting(L"about:blank", id);
      for (auto& [token, handler] : view->sourceChangedHandlers.entries) handler->lpVtbl->Invoke(handler, view, nullptr);
      view->RaiseContentLoading(id);
      view->RaiseNavigationCompleted(id, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
      ReleaseIf(static_cast<ICoreWebView2*>(view));
    });
    CueView(view);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE CallDevTools(ICoreWebView2* self, LPCWSTR method, LPCWSTR parameters,
                                                ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
    if (!method || !parameters) return E_INVALIDARG;
    if (From(self)->Closed("devtools")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Log("devtools " + Utf8(method) + " " + Escape(Utf8(parameters)));
    // Documented: the handler gets the call's error. A renderer that will not end this way (a
    // runtime or a page where the call fails) answers so.
    if (std::wstring(method) == L"Page.crash" && FailureRequested("page-crash")) {
      AddRefIf(handler);
      Post([handler] {
        handler->lpVtbl->Invoke(handler, E_FAIL, L"{\"code\":-32000,\"message\":\"Page.crash failed\"}");
        ReleaseIf(handler);
      });
      return S_OK;
    }
    // The renderer crashes at once; its end is reported, the call itself is never answered.
    if (std::wstring(method) == L"Page.crash") {
      WebView* view = From(self);
      AddRefIf(static_cast<ICoreWebView2*>(view));
      Post([view] {
        view->RaiseProcessFailed("render-process-exited crashed");
        ReleaseIf(static_cast<ICoreWebView2*>(view));
      });
    }
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PostString(ICoreWebView2* self, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    if (From(self)->Closed("post_web_message")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Like incoming ones, messages to the page need web messages switched on.
    if (!From(self)->settings->WebMessagesEnabled()) {
      Log("post_web_message_dropped");
      return S_OK;
    }
    Log("post_web_message " + Escape(Utf8(text)));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE AddFilter(ICoreWebView2* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (!uri) return E_INVALIDARG;
    Log("filter " + Escape(Utf8(uri)) + " " + std::to_string(context));
    From(self)->filters.emplace_back(uri, context);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE RemoveFilter(ICoreWebView2* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    auto& filters = From(self)->filters;
    for (auto it = filters.begin(); it != filters.end(); ++it) {
      if (uri && it->first == uri && it->second == context) {
        filters.erase(it);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  // The runtime's view answers for ICoreWebView2_4 (DownloadStarting) and _22 (filters with
  // request source kinds) too: each newer table begins with the older one.
  static WebView* Of(ICoreWebView2_4* self) { return From(reinterpret_cast<ICoreWebView2*>(self)); }
  static HRESULT STDMETHODCALLTYPE ListenDownloads(ICoreWebView2_4* self, ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) {
    return Of(self)->downloadHandlers.Add(handler, token);
  }
  static HRESULT STDMETHODCALLTYPE UnlistenDownloads(ICoreWebView2_4* self, EventRegistrationToken token) {
    return Of(self)->downloadHandlers.Remove(token);
  }
  static HRESULT STDMETHODCALLTYPE AddFilterWithKinds(ICoreWebView2_22* self, LPCWSTR uri,
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    // Documented: a zero mask is refused.
    if (!uri || kinds == 0) return E_INVALIDARG;
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%X", static_cast<unsigned>(kinds));
    Log("filter " + Escape(Utf8(uri)) + " " + std::to_string(context) + " kinds=" + mask);
    Of(reinterpret_cast<ICoreWebView2_4*>(self))->filters.emplace_back(uri, context);
    return S_OK;
  }
  bool Offers(REFIID riid) const {
    return IsEqualGUID(riid, ICoreWebView2_4::kIid) || IsEqualGUID(riid, ICoreWebView2_22::kIid);
  }

  static inline const ICoreWebView2_22Vtbl kVtbl{{{
      QueryInterface, AddRef, Release, GetSettings, GetSource, Navigate, NavigateToString,            // 0-6
      Listen<ICoreWebView2NavigationStartingEventHandler, &WebView::navigationStartingHandlers>,        // 7
      Unlisten<ICoreWebView2NavigationStartingEventHandler, &WebView::navigationStartingHandlers>,      // 8
      Listen<ICoreWebView2ContentLoadingEventHandler, &WebView::contentLoadingHandlers>,                // 9
      Unlisten<ICoreWebView2ContentLoadingEventHandler, &WebView::contentLoadingHandlers>,              // 10
      Listen<ICoreWebView2SourceChangedEventHandler, &WebView::sourceChangedHandlers>,                  // 11
      Unlisten<ICoreWebView2SourceChangedEventHandler, &WebView::sourceChangedHandlers>,                // 12
      kNotImplemented, kNotImplemented,                                                                 // 13-14
      Listen<ICoreWebView2NavigationCompletedEventHandler, &WebView::navigationCompletedHandlers>,      // 15
      Unlisten<ICoreWebView2NavigationCompletedEventHandler, &WebView::navigationCompletedHandlers>,    // 16
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,                               // 17-20
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,                               // 21-24
      Listen<ICoreWebView2ProcessFailedEventHandler, &WebView::processFailedHandlers>,                  // 25
      Unlisten<ICoreWebView2ProcessFailedEventHandler, &WebView::processFailedHandlers>,                // 26
      AddScript, kNotImplemented, ExecuteScript, kNotImplemented,                                       // 27-30
      kNotImplemented, kNotImplemented, PostString,                                                     // 31-33
      Listen<ICoreWebView2WebMessageReceivedEventHandler, &WebView::webMessageHandlers>,                // 34
      Unlisten<ICoreWebView2WebMessageReceivedEventHandler, &WebView::webMessageHandlers>,              // 35
      CallDevTools, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,                 // 36-40
      kNotImplemented, kNotImplemented, kNotImplemented,                                                // 41-43
      Listen<ICoreWebView2NewWindowRequestedEventHandler, &WebView::newWindowHandlers>,                 // 44
      Unlisten<ICoreWebView2NewWindowRequestedEventHandler, &WebView::newWindowHandlers>,               // 45
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,              // 46-50
      kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,                               // 51-54
      Listen<ICoreWebView2WebResourceRequestedEventHandler, &WebView::resourceHandlers>,                // 55
      Unlisten<ICoreWebView2WebResourceRequestedEventHandler, &WebView::resourceHandlers>,              // 56
      AddFilter, RemoveFilter,                                                                          // 57-58
      Listen<ICoreWebView2WindowCloseRequestedEventHandler, &WebView::closeRequestedHandlers>,          // 59
      Unlisten<ICoreWebView2WindowCloseRequestedEventHandler, &WebView::closeRequestedHandlers>},      // 60
      {kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented},                                                                           // 61-74
      ListenDownloads, UnlistenDownloads},                                                              // 75-76
      {kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented},                                                                           // 77-122
      AddFilterWithKinds, kNotImplemented};                                                             // 123-124
  WebView() { lpVtbl = &kVtbl.base.base; }
  ~WebView();

  void Shutdown() {
    webMessageHandlers.Clear();
    newWindowHandlers.Clear();
    resourceHandlers.Clear();
    contentLoadingHandlers.Clear();
    sourceChangedHandlers.Clear();
    processFailedHandlers.Clear();
    navigationStartingHandlers.Clear();
    navigationCompletedHandlers.Clear();
    closeRequestedHandlers.Clear();
    downloadHandlers.Clear();
    ReleaseHeldScripts();
  }

  // A renderer that went answers no script it held.
  void ReleaseHeldScripts() {
    hung = false;
    for (auto* handler : heldScripts) {
      handler->lpVtbl->Invoke(handler, E_FAIL, nullptr);
      ReleaseIf(handler);
    }
    heldScripts.clear();
  }

  // The service's cookies, kept in the profile as the runtime keeps them; an InPrivate view keeps
  // its browsing data in memory (WebView2 reference, ICoreWebView2ControllerOptions::IsInPrivateModeEnabled).
  void KeepBrowsingData() const {
    if (dataFolder.empty()) return;
    CreateDirectoryW((dataFolder + L"\\EBWebView\\Default").c_str(), nullptr);
    HANDLE file = CreateFileW((dataFolder + L"\\EBWebView\\Default\\Cookies").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }

  // `view` takes the cues from now on; `navigation`: it was asked for an address.
  static void CueView(WebView* view, bool navigation = false);
  void PostSourceChanged();
  std::string FillConstants(const std::string& text) const;
  void RunCue(const std::string& line);
  void RaiseNewWindow(const std::wstring& uri, bool user_initiated);
  void RaiseWebMessage(const std::wstring& sender, const std::wstring& json, std::optional<std::wstring> text);
  void RaiseResource(const std::wstring& method, const std::wstring& uri);
  void RaiseContentLoading(const std::wstring& uri);
  void RaiseContentLoading(UINT64 id);
  void RaiseNavigationStarting(const std::wstring& uri, UINT64 id);
  void RaiseNavigationCompleted(UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus = 0);
  void RaiseHttpNavigation(int httpStatus, const std::wstring& uri);
  void RaiseDownload(const std::wstring& uri);
  void RaiseDownloadStarting();
  void RaiseNavigationFailed(const std::string& status, const std::wstring& uri);
  void RaiseProcessFailed(const std::string& kindAndReason);
};

// The view's content is a child window of the parent, as the runtime's is (it is what a host's
// tests see under the parent). It takes the keyboard only when the host moves the focus there:
// WebView2 reference, ICoreWebView2Controller::MoveFocus, and the guidance on focus, "the host
// app must call MoveFocus" when its window gets the focus. Tab on its last element raises
// MoveFocusRequested ("the user tries to tab out of the WebView"); unhandled, the focus stays in
// the content.
struct Controller : Object<Controller, ICoreWebView2Controller> {
  WebView* webview = new WebView;
  BOOL visible = TRUE;
  RECT bounds{};
  HWND content = nullptr;
  HandlerList<ICoreWebView2MoveFocusRequestedEventHandler> moveFocusHandlers;

  bool Offers(REFIID riid) const { return IsEqualGUID(riid, ICoreWebView2Controller2::kIid); }
  static Controller* Of(HWND window) { return reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

  void MakeContent(HWND parent) {
    webview->parent = parent;
    static const ATOM kClass = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = ContentProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      windowClass.lpszClassName = L"FakeWebView2Content";
      return RegisterClassW(&windowClass);
    }();
    content = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(kClass)), L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (content) SetWindowLongPtrW(content, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  static LRESULT CALLBACK ContentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Controller* self = Of(window);
    if (self && message == WM_SETFOCUS) Log("page_focused");
    if (self && message == WM_KILLFOCUS) Log("page_unfocused");
    if (self && message == WM_KEYDOWN && wParam == VK_TAB) {
      self->RaiseMoveFocusRequested(GetKeyState(VK_SHIFT) < 0 ? COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS
                                                              : COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT);
      return 0;
    }
    if (self && message == WM_KEYDOWN) Log("page_key " + std::to_string(wParam));
    // The page takes every key, Tab and Enter included, as a browser's content does.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void RaiseMoveFocusRequested(COREWEBVIEW2_MOVE_FOCUS_REASON reason);

  static HRESULT STDMETHODCALLTYPE MoveFocus(ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    Log("move_focus " + std::to_string(reason));
    if (From(self)->content) SetFocus(From(self)->content);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE ListenMoveFocus(ICoreWebView2Controller* self,
                                                   ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) {
    return From(self)->moveFocusHandlers.Add(handler, token);
  }
  static HRESULT STDMETHODCALLTYPE UnlistenMoveFocus(ICoreWebView2Controller* self, EventRegistrationToken token) {
    return From(self)->moveFocusHandlers.Remove(token);
  }
  static HRESULT STDMETHODCALLTYPE PutBackground(ICoreWebView2Controller2*, COREWEBVIEW2_COLOR color) {
    Log("default_background_color " + std::to_string(color.A) + " " + std::to_string(color.R) + " " +
        std::to_string(color.G) + " " + std::to_string(color.B));
    return S_OK;
  }

  static HRESULT STDMETHODCALLTYPE GetIsVisible(ICoreWebView2Controller* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = From(self)->visible;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutIsVisible(ICoreWebView2Controller* self, BOOL value) {
    From(self)->visible = value;
    if (From(self)->content) ShowWindow(From(self)->content, value ? SW_SHOWNA : SW_HIDE);
    Log("visible " + std::to_string(value));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetBounds(ICoreWebView2Controller* self, RECT* value) {
    if (!value) return E_POINTER;
    *value = From(self)->bounds;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutBounds(ICoreWebView2Controller* self, RECT value) {
    From(self)->bounds = value;
    if (From(self)->content) {
      MoveWindow(From(self)->content, value.left, value.top, value.right - value.left, value.bottom - value.top, TRUE);
    }
    Log("bounds " + std::to_string(value.left) + " " + std::to_string(value.top) + " " + std::to_string(value.right) +
        " " + std::to_string(value.bottom));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetParent(ICoreWebView2Controller* self, HWND* value) {
    if (!value) return E_POINTER;
    *value = From(self)->webview->parent;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutParent(ICoreWebView2Controller* self, HWND value) {
    From(self)->webview->parent = value;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE NotifyMoved(ICoreWebView2Controller* self) {
    RECT rect{};
    GetWindowRect(From(self)->webview->parent, &rect);
    Log("parent_moved " + std::to_string(rect.left) + " " + std::to_string(rect.top));
    return S_OK;
  }
  // Documented: Close shuts the view down, with its content, and drops the handlers.
  static HRESULT STDMETHODCALLTYPE Close(ICoreWebView2Controller* self) {
    Controller* controller = From(self);
    // A parent destroyed first took the content window with it, while the view still ran.
    Log("close content_window=" + std::to_string(controller->content && IsWindow(controller->content) ? 1 : 0));
    if (controller->content && IsWindow(controller->content)) {
      SetWindowLongPtrW(controller->content, GWLP_USERDATA, 0);
      DestroyWindow(controller->content);
    }
    controller->content = nullptr;
    controller->moveFocusHandlers.Clear();
    controller->webview->Shutdown();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetCoreWebView2(ICoreWebView2Controller* self, ICoreWebView2** value) {
    if (!value) return E_POINTER;
    *value = From(self)->webview;
    AddRefIf(*value);
    return S_OK;
  }
  static inline const ICoreWebView2Controller2Vtbl kVtbl{
      {QueryInterface,  AddRef,          Release,           GetIsVisible,    PutIsVisible,    GetBounds,
       PutBounds,       kNotImplemented, kNotImplemented,   kNotImplemented, kNotImplemented, kNotImplemented,
       MoveFocus,       ListenMoveFocus, UnlistenMoveFocus, kNotImplemented, kNotImplemented, kNotImplemented,
       kNotImplemented, kNotImplemented, kNotImplemented,   GetParent,       PutParent,       NotifyMoved,
       Close,           GetCoreWebView2},
      kNotImplemented, PutBackground};
  Controller() { lpVtbl = &kVtbl.base; }
  ~Controller() {
    if (content && IsWindow(content)) DestroyWindow(content);
    moveFocusHandlers.Clear();
    ReleaseIf(static_cast<ICoreWebView2*>(webview));
  }
};

// Made by the environment for CreateCoreWebView2ControllerWithOptions.
struct ControllerOptions : Object<ControllerOptions, ICoreWebView2ControllerOptions> {
  BOOL inPrivate = FALSE;
  static HRESULT STDMETHODCALLTYPE GetPrivate(ICoreWebView2ControllerOptions* self, BOOL* value) {
    if (!value) return E_POINTER;
    *value = From(self)->inPrivate;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutPrivate(ICoreWebView2ControllerOptions* self, BOOL value) {
    From(self)->inPrivate = value;
    return S_OK;
  }
  static inline const ICoreWebView2ControllerOptionsVtbl kVtbl{QueryInterface,  AddRef,     Release,   kNotImplemented,
                                                             kNotImplemented, GetPrivate, PutPrivate};
  ControllerOptions() { lpVtbl = &kVtbl; }
};

// The environment's processes (ICoreWebView2Environment8::GetProcessInfos): the browser, and the
// page's renderer. The renderer stands as a suspended process of its own, made when the list is
// first asked for; its end, whoever ends it, is reported as the runtime reports a renderer's end.
struct ProcessInfo : Object<ProcessInfo, ICoreWebView2ProcessInfo> {
  INT32 id = 0;
  COREWEBVIEW2_PROCESS_KIND kind = COREWEBVIEW2_PROCESS_KIND_BROWSER;
  static HRESULT STDMETHODCALLTYPE GetId(ICoreWebView2ProcessInfo* self, INT32* value) {
    if (!value) return E_POINTER;
    *value = From(self)->id;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetKind(ICoreWebView2ProcessInfo* self, COREWEBVIEW2_PROCESS_KIND* value) {
    if (!value) return E_POINTER;
    *value = From(self)->kind;
    return S_OK;
  }
  static inline const ICoreWebView2ProcessInfoVtbl kVtbl{QueryInterface, AddRef, Release, GetId, GetKind};
  ProcessInfo() { lpVtbl = &kVtbl; }
};

struct ProcessInfos : Object<ProcessInfos, ICoreWebView2ProcessInfoCollection> {
  std::vector<std::pair<INT32, COREWEBVIEW2_PROCESS_KIND>> processes;
  static HRESULT STDMETHODCALLTYPE GetCount(ICoreWebView2ProcessInfoCollection* self, UINT* value) {
    if (!value) return E_POINTER;
    *value = static_cast<UINT>(From(self)->processes.size());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetAt(ICoreWebView2ProcessInfoCollection* self, UINT32 index,
                                         ICoreWebView2ProcessInfo** value) {
    if (!value) return E_POINTER;
    if (index >= From(self)->processes.size()) return E_INVALIDARG;
    auto* info = new ProcessInfo;
    info->id = From(self)->processes[index].first;
    info->kind = From(self)->processes[index].second;
    *value = info;
    return S_OK;
  }
  static inline const ICoreWebView2ProcessInfoCollectionVtbl kVtbl{QueryInterface, AddRef, Release, GetCount, GetAt};
  ProcessInfos() { lpVtbl = &kVtbl; }
};

struct Renderer {
  HANDLE process = nullptr;
  HANDLE wait = nullptr;
  DWORD id = 0;
};
Renderer g_renderer;

// The renderer's stand-in for the view that navigated last; made once.
DWORD RendererId() {
  if (g_renderer.process) return g_renderer.id;
  // Dies with this process even if nobody ends it.
  static HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created) SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return created;
  }();
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + system + L"\\cmd.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    Log("renderer_not_started");
    return 0;
  }
  if (job) AssignProcessToJobObject(job, info.hProcess);
  CloseHandle(info.hThread);
  g_renderer.process = info.hProcess;
  g_renderer.id = info.dwProcessId;
  RegisterWaitForSingleObject(
      &g_renderer.wait, info.hProcess, [](void*, BOOLEAN) { PostMessageW(g_taskWindow, kRendererGone, 0, 0); },
      nullptr, INFINITE, WT_EXECUTEONLYONCE);
  return g_renderer.id;
}

void Controller::RaiseMoveFocusRequested(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  auto* args = new MoveFocusArgs;
  args->reason = reason;
  AddRefIf(static_cast<ICoreWebView2Controller*>(this));
  for (auto& [token, handler] : moveFocusHandlers.entries) handler->lpVtbl->Invoke(handler, this, args);
  Log("move_focus_requested " + std::to_string(reason) + " handled=" + std::to_string(args->handled));
  ReleaseIf(static_cast<ICoreWebView2MoveFocusRequestedEventArgs*>(args));
  ReleaseIf(static_cast<ICoreWebView2Controller*>(this));
}

struct Environment : Object<Environment, ICoreWebView2Environment> {
  std::wstring dataFolder;
  HandlerList<ICoreWebView2BrowserProcessExitedEventHandler> exitHandlers;

  // ICoreWebView2Environment5, 8 and 10 answer with the same table, each begins with the older.
  bool Offers(REFIID riid) const {
    return IsEqualGUID(riid, ICoreWebView2Environment5::kIid) || IsEqualGUID(riid, ICoreWebView2Environment8::kIid) ||
           IsEqualGUID(riid, ICoreWebView2Environment10::kIid);
  }
  template <class Iface>
  static Environment* Of(Iface* self) { return From(reinterpret_cast<ICoreWebView2Environment*>(self)); }

  static HRESULT Create(ICoreWebView2Environment* self, HWND parent, bool inPrivate,
                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    Log("create_controller parent_is_window=" + std::to_string(IsWindow(parent) ? 1 : 0) +
        (inPrivate ? " private=1" : ""));
    if (FailureRequested("controller-never")) return S_OK;  // the runtime never answers
    Environment* environment = From(self);
    AddRefIf(self);
    AddRefIf(handler);
    Post([environment, parent, inPrivate, handler] {
      if (FailureRequested("browser-exit")) {
        // The browser process ends before the view is made; the view's creation is never answered.
        Log("browser_process_exited");
        for (auto& [token, exited] : environment->exitHandlers.entries) exited->lpVtbl->Invoke(exited, environment, nullptr);
      } else if (FailureRequested("controller")) {
        handler->lpVtbl->Invoke(handler, E_FAIL, nullptr);
      } else {
        auto* controller = new Controller;
        controller->MakeContent(parent);
        controller->webview->dataFolder = inPrivate ? std::wstring() : environment->dataFolder;
        handler->lpVtbl->Invoke(handler, S_OK, controller);
        ReleaseIf(static_cast<ICoreWebView2Controller*>(controller));
      }
      ReleaseIf(handler);
      ReleaseIf(static_cast<ICoreWebView2Environment*>(environment));
    });
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE CreateController(ICoreWebView2Environment* self, HWND parent,
                                                    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    return Create(self, parent, false, handler);
  }
  static HRESULT STDMETHODCALLTYPE CreateOptions(ICoreWebView2Environment10*, ICoreWebView2ControllerOptions** value) {
    if (!value) return E_POINTER;
    *value = new ControllerOptions;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE CreateControllerWithOptions(
      ICoreWebView2Environment10* self, HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    BOOL inPrivate = FALSE;
    if (options) options->lpVtbl->get_IsInPrivateModeEnabled(options, &inPrivate);
    return Create(reinterpret_cast<ICoreWebView2Environment*>(self), parent, inPrivate != FALSE, handler);
  }
  static HRESULT STDMETHODCALLTYPE ListenExit(ICoreWebView2Environment5* self,
                                              ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
    return Of(self)->exitHandlers.Add(handler, token);
  }
  static HRESULT STDMETHODCALLTYPE UnlistenExit(ICoreWebView2Environment5* self, EventRegistrationToken token) {
    return Of(self)->exitHandlers.Remove(token);
  }
  static HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2Environment8*, ICoreWebView2ProcessInfoCollection** value) {
    if (!value) return E_POINTER;
    Log("process_infos");
    auto* infos = new ProcessInfos;
    infos->processes.emplace_back(static_cast<INT32>(GetCurrentProcessId()), COREWEBVIEW2_PROCESS_KIND_BROWSER);
    if (const DWORD renderer = RendererId()) {
      infos->processes.emplace_back(static_cast<INT32>(renderer), COREWEBVIEW2_PROCESS_KIND_RENDERER);
    }
    *value = infos;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE CreateResponse(ICoreWebView2Environment*, IStream* content, int status,
                                                  LPCWSTR reason, LPCWSTR headers,
                                                  ICoreWebView2WebResourceResponse** out) {
    if (!out) return E_POINTER;
    auto* response = new Response;
    response->status = status;
    response->reason = reason ? Utf8(reason) : "";
    response->headers = headers ? Utf8(headers) : "";
    if (content) {
      LARGE_INTEGER start{};
      content->Seek(start, STREAM_SEEK_SET, nullptr);
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) response->body.append(buffer, read);
    }
    *out = response;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetVersion(ICoreWebView2Environment*, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = CoTaskCopy(L"120.0.2210.91");
    return S_OK;
  }
  static inline const ICoreWebView2Environment10Vtbl kVtbl{
      {{{QueryInterface, AddRef, Release, CreateController, CreateResponse, GetVersion, kNotImplemented,
         kNotImplemented},
        {kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented},
        ListenExit,
        UnlistenExit},
       {kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented},
       GetProcessInfos},
      kNotImplemented,
      CreateOptions,
      CreateControllerWithOptions,
      kNotImplemented};
  Environment() { lpVtbl = &kVtbl.base.base.base; }
  ~Environment() { exitHandlers.Clear(); }
};

// --- cues ----------------------------------------------------------------------

// The cues run one at a time, each on the view that navigated last.
struct Cues {
  bool loaded = false;
  bool waiting = false;  // for a view of a new environment, after the browser process went
  enum class Awaiting { nothing, navigation, script };
  Awaiting awaiting = Awaiting::nothing;
  std::deque<std::string> lines;
  WebView* view = nullptr;  // not owned; forgotten when it goes
};
Cues g_cues;

void RunNextCue() {
  if (g_cues.waiting || g_cues.awaiting != Cues::Awaiting::nothing || g_cues.lines.empty()) return;
  const std::string line = std::move(g_cues.lines.front());
  g_cues.lines.pop_front();
  if (line == "await-navigation" || line == "await-script") {
    Log("cue " + line);
    g_cues.awaiting = line == "await-script" ? Cues::Awaiting::script : Cues::Awaiting::navigation;
    return;
  }
  if (WebView* view = g_cues.view) {
    AddRefIf(static_cast<ICoreWebView2*>(view));
    view->RunCue(line);
    ReleaseIf(static_cast<ICoreWebView2*>(view));
  } else {
    Log("cue_without_view " + Escape(line));
  }
  Post(RunNextCue);
}

void ScriptAsked() {
  if (g_cues.awaiting != Cues::Awaiting::script) return;
  g_cues.awaiting = Cues::Awaiting::nothing;
  Post(RunNextCue);
}

void WebView::CueView(WebView* view, bool navigation) {
  g_cues.view = view;
  if (navigation && g_cues.awaiting == Cues::Awaiting::navigation) {
    g_cues.awaiting = Cues::Awaiting::nothing;
    Post(RunNextCue);
    return;
  }
  if (!g_cues.loaded) {
    g_cues.loaded = true;
    const auto path = Variable("FAKE_WEBVIEW2_CUES");
    if (!path) return;
    std::ifstream file(Wide(*path).c_str());
    std::string line;
    while (std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) g_cues.lines.push_back(line);
    }
  } else if (!g_cues.waiting) {
    return;
  }
  g_cues.waiting = false;
  Post(RunNextCue);
}

// The renderer's stand-in ended: reported as the runtime reports a renderer ended from outside.
void RendererGone() {
  if (g_renderer.wait) UnregisterWait(g_renderer.wait);
  if (g_renderer.process) CloseHandle(g_renderer.process);
  g_renderer = {};
  Log("renderer_ended");
  if (WebView* view = g_cues.view) {
    AddRefIf(static_cast<ICoreWebView2*>(view));
    view->RaiseProcessFailed("render-process-exited terminated");
    ReleaseIf(static_cast<ICoreWebView2*>(view));
  }
}

WebView::~WebView() {
  if (g_cues.view == this) g_cues.view = nullptr;
  ReleaseIf(static_cast<ICoreWebView2Settings2*>(settings));
}

// As the runtime does once a navigation commits: after the call that started it.
void WebView::PostSourceChanged() {
  AddRefIf(static_cast<ICoreWebView2*>(this));
  Post([this] {
    for (auto& [token, handler] : sourceChangedHandlers.entries) handler->lpVtbl->Invoke(handler, this, nullptr);
    ReleaseIf(static_cast<ICoreWebView2*>(this));
  });
}

std::string WebView::FillConstants(const std::string& text) const {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("{const ", at);
    const std::size_t close = open == std::string::npos ? open : text.find('}', open);
    if (close == std::string::npos) return out + text.substr(at);
    const std::string name = text.substr(open + 7, close - open - 7);
    const std::string declaration = "const " + name + " = \"";
    std::optional<std::string> value;
    for (const auto& script : scripts) {
      const std::string code = Utf8(script.c_str());
      const std::size_t start = code.find(declaration);
      const std::size_t end = start == std::string::npos ? start : code.find('"', start + declaration.size());
      if (end != std::string::npos) value = code.substr(start + declaration.size(), end - start - declaration.size());
    }
    if (!value) Log("cue_constant_missing " + name);
    out += text.substr(at, open - at) + value.value_or("");
    at = close + 1;
  }
}

void WebView::RunCue(const std::string& line) {
  const auto space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  const auto split = rest.find(' ');
  const std::string first = rest.substr(0, split);
  const std::string second = split == std::string::npos ? "" : rest.substr(split + 1);
  if (verb == "new-window" || verb == "new-window-unasked") {
    RaiseNewWindow(Wide(rest), verb == "new-window");
  } else if (verb == "web-message") {
    const std::string text = FillConstants(Unescape(second));
    RaiseWebMessage(Wide(first), Wide(JsonString(text)), Wide(text));
  } else if (verb == "web-message-json") {
    RaiseWebMessage(Wide(first), Wide(second), std::nullopt);
  } else if (verb == "resource") {
    RaiseResource(Wide(first), Wide(second));
  } else if (verb == "content-loading") {
    RaiseContentLoading(Wide(rest));
  } else if (verb == "process-failed") {
    RaiseProcessFailed(rest);
  } else if (verb == "navigation-failed") {
    RaiseNavigationFailed(first, Wide(second));
  } else if (verb == "navigation-http") {
    RaiseHttpNavigation(std::atoi(first.c_str()), Wide(second));
  } else if (verb == "download") {
    RaiseDownload(Wide(rest));
  } else if (verb == "log") {
    Log("cue log " + rest);
  } else if (verb == "window-close-requested") {
    Log("cue window-close-requested");
    // The HTML standard lets a script close a top-level window only while its session history
    // holds one document ("script-closable"); Chromium, and so WebView2, then raises
    // WindowCloseRequested, and otherwise only warns on the console.
    if (documents > 1) {
      Log("window_close_refused");
      return;
    }
    for (auto& [token, handler] : closeRequestedHandlers.entries) handler->lpVtbl->Invoke(handler, this, nullptr);
  } else if (verb == "network-lost" || verb == "network-back") {
    Log("cue " + verb);
    shell::win32::PostNetworkChange(parent, verb == "network-back");
  } else if (verb == "close") {
    Log("cue close");
    PostMessageW(parent, WM_CLOSE, 0, 0);
  } else {
    Log("cue_unknown " + Escape(line));
  }
}

void WebView::RaiseNewWindow(const std::wstring& uri, bool user_initiated) {
  auto* args = new NewWindowArgs;
  args->userInitiated = user_initiated ? TRUE : FALSE;
  args->uri = uri;
  for (auto& [token, handler] : newWindowHandlers.entries) handler->lpVtbl->Invoke(handler, this, args);
  Log("new_window " + Escape(Utf8(uri.c_str())) + " handled=" + std::to_string(args->handled) +
      " new_window=" + std::to_string(args->newWindow ? 1 : 0));
  if (!args->handled && !args->newWindow) Log("popup_opened " + Escape(Utf8(uri.c_str())));
  ReleaseIf(static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
}

void WebView::RaiseWebMessage(const std::wstring& sender, const std::wstring& json, std::optional<std::wstring> text) {
  if (!settings->WebMessagesEnabled()) {
    Log("web_message_dropped");
    return;
  }
  auto* args = new WebMessageArgs;
  args->source = sender;
  args->json = json;
  args->text = std::move(text);
  Log("web_message " + Escape(Utf8(sender.c_str())));
  for (auto& [token, handler] : webMessageHandlers.entries) handler->lpVtbl->Invoke(handler, this, args);
  ReleaseIf(static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
}

void WebView::RaiseResource(const std::wstring& method, const std::wstring& uri) {
  bool matched = false;
  for (const auto& [pattern, context] : filters) matched = matched || GlobMatch(pattern.c_str(), uri.c_str());
  const std::string name = Escape(Utf8(uri.c_str()));
  if (!matched) {
    Log("resource_not_intercepted " + name);
    return;
  }
  auto* args = new ResourceArgs;
  args->request = new Request;
  args->request->uri = uri;
  args->request->method = method;
  HRESULT result = S_OK;
  for (auto& [token, handler] : resourceHandlers.entries) result = handler->lpVtbl->Invoke(handler, this, args);
  if (args->response) {
    Log("resource_response " + name + " status=" + std::to_string(args->response->status) +
        " reason=" + Escape(args->response->reason) + " headers=" + Escape(args->response->headers) +
        " body=" + Escape(args->response->body));
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    Log("resource_unanswered " + name + " result=" + code);
  }
  ReleaseIf(static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
}

void WebView::RaiseProcessFailed(const std::string& kindAndReason) {
  const auto space = kindAndReason.find(' ');
  const std::string kind = kindAndReason.substr(0, space);
  const int value = IndexOf(kProcessFailedKinds, kind);
  const int reason = space == std::string::npos ? 0 : IndexOf(kProcessFailedReasons, kindAndReason.substr(space + 1));
  if (value < 0 || reason < 0) {
    Log("cue_unknown process-failed " + Escape(kindAndReason));
    return;
  }
  Log("process_failed " + kindAndReason);
  if (value == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    closed = true;
    g_cues.waiting = true;
  }
  if (value == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) hung = true;
  if (value == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) ReleaseHeldScripts();
  auto* args = new ProcessFailedArgs;
  args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(value);
  args->reason = static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(reason);
  for (auto& [token, handler] : processFailedHandlers.entries) handler->lpVtbl->Invoke(handler, this, args->Base());
  ReleaseIf(static_cast<ICoreWebView2ProcessFailedEventArgs2*>(args));
}

void WebView::RaiseNavigationStarting(const std::wstring& uri, UINT64 id) {
  Log("navigation_starting " + Escape(Utf8(uri.c_str())));
  auto* args = new NavigationStartingArgs;
  args->uri = uri;
  args->id = id;
  for (auto& [token, handler] : navigationStartingHandlers.entries) handler->lpVtbl->Invoke(handler, this, args);
  ReleaseIf(static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
}

void WebView::RaiseNavigationCompleted(UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus) {
  auto* args = new NavigationCompletedArgs;
  args->id = id;
  args->success = success;
  args->status = status;
  args->httpStatus = httpStatus;
  for (auto& [token, handler] : navigationCompletedHandlers.entries) handler->lpVtbl->Invoke(handler, this, args->AsBase());
  ReleaseIf(static_cast<ICoreWebView2NavigationCompletedEventArgs2*>(args));
}

void WebView::RaiseNavigationFailed(const std::string& status, const std::wstring& uri) {
  const int value = IndexOf(kWebErrorStatuses, status);
  if (value < 0) {
    Log("cue_unknown navigation-failed " + Escape(status));
    return;
  }
  Log("navigation_failed " + status + " " + Escape(Utf8(uri.c_str())));
  const UINT64 id = ++lastNavigation;
  RaiseNavigationStarting(uri, id);
  // The runtime's own error page would stand at the address; the shell turned that off or covers it.
  source = uri;
  for (auto& [token, handler] : sourceChangedHandlers.entries) handler->lpVtbl->Invoke(handler, this, nullptr);
  RaiseNavigationCompleted(id, FALSE, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(value));
}

// The service answers the top frame's navigation with `httpStatus` and a page of its own, which
// the view shows. WebView2 reference, ICoreWebView2NavigationCompletedEventArgs: IsSuccess is
// FALSE "for a navigation that ended up in an error page (... HTTP server responds with 4xx)", and
// HttpStatusCode (EventArgs2) gives the status; the runtime reads a 5xx the same way. 401 and 407
// have web error statuses of their own (COREWEBVIEW2_WEB_ERROR_STATUS, fact sheet §2.14).
void WebView::RaiseHttpNavigation(int httpStatus, const std::wstring& uri) {
  Log("navigation_http " + std::to_string(httpStatus) + " " + Escape(Utf8(uri.c_str())));
  const UINT64 id = ++lastNavigation;
  RaiseNavigationStarting(uri, id);
  source = uri;
  for (auto& [token, handler] : sourceChangedHandlers.entries) handler->lpVtbl->Invoke(handler, this, nullptr);
  RaiseContentLoading(id);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (httpStatus == 401) status = COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED;
  if (httpStatus == 407) status = COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED;
  RaiseNavigationCompleted(id, httpStatus < 400 ? TRUE : FALSE, status, httpStatus);
}

// A top-frame navigation whose answer is a file: DownloadStarting (ICoreWebView2_4, "raised when a
// download has begun"), the runtime's own download flyout unless a handler hides it, and the
// navigation itself ends without a new document, unsuccessful and aborted, with the 200 the
// server sent. The page that was there stays: no SourceChanged, no ContentLoading.
void WebView::RaiseDownload(const std::wstring& uri) {
  Log("download " + Escape(Utf8(uri.c_str())));
  const UINT64 id = ++lastNavigation;
  RaiseNavigationStarting(uri, id);
  RaiseDownloadStarting();
  RaiseNavigationCompleted(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200);
}

void WebView::RaiseDownloadStarting() {
  // The shell reads nothing of the arguments; a plain object stands for them.
  auto* args = new ContentLoadingArgs;
  for (auto& [token, handler] : downloadHandlers.entries) {
    handler->lpVtbl->Invoke(handler, this, reinterpret_cast<ICoreWebView2DownloadStartingEventArgs*>(
                                               static_cast<ICoreWebView2ContentLoadingEventArgs*>(args)));
  }
  ReleaseIf(static_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
}

void WebView::RaiseContentLoading(const std::wstring& uri) {
  source = uri;
  ++documents;
  Log("content_loading " + Escape(Utf8(uri.c_str())));
  // A new document commits: first the address changes, then the content loads.
  for (auto& [token, handler] : sourceChangedHandlers.entries) handler->lpVtbl->Invoke(handler, this, nullptr);
  RaiseContentLoading(++lastNavigation);
}

void WebView::RaiseContentLoading(UINT64 id) {
  auto* args = new ContentLoadingArgs;
  args->id = id;
  for (auto& [token, handler] : contentLoadingHandlers.entries) handler->lpVtbl->Invoke(handler, this, args);
  ReleaseIf(static_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  static_assert(std::is_same_v<decltype(&CreateWebViewEnvironmentWithOptionsInternal), CreateEnvironmentFn>);
  if (!handler) return E_POINTER;
  Log("create_environment check_running_instance=" + std::to_string(checkRunningInstance ? 1 : 0) +
      " runtime_type=" + std::to_string(runtimeType));
  Log("user_data_folder " + Escape(Utf8(userDataFolder)));

  ICoreWebView2EnvironmentOptions* options = nullptr;
  if (environmentOptions &&
      SUCCEEDED(environmentOptions->QueryInterface(ICoreWebView2EnvironmentOptions::kIid,
                                                   reinterpret_cast<void**>(&options))) &&
      options) {
    auto logText = [&](const char* name, HRESULT(STDMETHODCALLTYPE * getter)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
      LPWSTR value = nullptr;
      const HRESULT hr = getter(options, &value);
      Log(std::string("option ") + name + " " + (SUCCEEDED(hr) ? Escape(Utf8(value)) : "(failed)"));
      CoTaskMemFree(value);
    };
    logText("AdditionalBrowserArguments", options->lpVtbl->get_AdditionalBrowserArguments);
    logText("Language", options->lpVtbl->get_Language);
    logText("TargetCompatibleBrowserVersion", options->lpVtbl->get_TargetCompatibleBrowserVersion);
    BOOL sso = -1;
    options->lpVtbl->get_AllowSingleSignOnUsingOSPrimaryAccount(options, &sso);
    Log("option AllowSingleSignOnUsingOSPrimaryAccount " + std::to_string(sso));
    options->lpVtbl->Release(options);
  } else {
    Log("option (no options object)");
  }

  // The runtime makes the folder and lays its profile out in it (documented for
  // CreateCoreWebView2EnvironmentWithOptions: "creation fails if that folder cannot be created").
  const std::wstring dataFolder = userDataFolder ? userDataFolder : L"";
  if (!dataFolder.empty()) {
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    CreateDirectoryW((dataFolder + L"\\EBWebView").c_str(), nullptr);
    HANDLE state = CreateFileW((dataFolder + L"\\EBWebView\\Local State").c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state != INVALID_HANDLE_VALUE) CloseHandle(state);
  }
  if (FailureRequested("environment-never")) return S_OK;  // the runtime never answers
  AddRefIf(handler);
  Post([handler, dataFolder] {
    if (FailureRequested("environment")) {
      handler->lpVtbl->Invoke(handler, E_FAIL, nullptr);
    } else {
      auto* environment = new Environment;
      environment->dataFolder = dataFolder;
      handler->lpVtbl->Invoke(handler, S_OK, environment);
      ReleaseIf(static_cast<ICoreWebView2Environment*>(environment));
    }
    ReleaseIf(handler);
  });
  return S_OK;
}
