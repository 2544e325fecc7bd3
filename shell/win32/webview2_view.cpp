#include "shell/win32/webview2_view.h"

#include "shell/core/url.h"
#include "shell/win32/webview2_abi.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/webview2_events.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/utf16.h"

#include <shlwapi.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace shell::win32 {

// The engine's interfaces and our COM reference and handler types.
using namespace webview2;

namespace {

// window.close() also tells the shell: the engine lets a script close only a window whose history
// holds one document, and the service's own "exit" must work on any of its pages. The core decides
// whose page may; frames have no chrome.webview.
constexpr char kCloseMessage[] = "veltarin:window-close";
constexpr wchar_t kCloseScript[] = LR"js((() => {
  if (window.top !== window || !window.chrome || !window.chrome.webview) return;
  const CLOSE_MESSAGE = "veltarin:window-close";
  const w = window.chrome.webview;
  const post = w.postMessage.bind(w);
  const close = window.close;
  window.close = function () {
    post(CLOSE_MESSAGE);
    return close.call(window);
  };
})();)js";

enum class Wait { done, quit, timed_out };

// Dispatches the thread's messages until done() holds or `limit` has passed. WM_QUIT ends the
// wait early and is put back so the caller's loop still sees it.
Wait DispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  MSG message;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return Wait::timed_out;
    // MWMO_INPUTAVAILABLE: messages already seen by an earlier peek still wake the wait.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return Wait::quit;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return Wait::done;
}

// A user data folder of the run's own for a view that keeps nothing: the runtime writes its
// browser-wide state into whatever folder it is given, which must not be the profile.
std::optional<std::string> PrivateDataFolder(const std::optional<std::string>& profile) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  std::string leaf = "webview";
  if (profile) {
    const auto slash = profile->find_last_of("\\/");
    leaf = slash == std::string::npos ? *profile : profile->substr(slash + 1);
  }
  return Narrow(temp) + leaf + ".private." + std::to_string(GetCurrentProcessId());
}

std::string TakeUtf8(LPWSTR text) {
  const CoTaskString owned(text);
  return text ? Narrow(text) : std::string();
}

// The error of a failed creation step, with WebView2's code.
Error CreationError(HRESULT hr, const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(FAILED(hr) ? hr : E_UNEXPECTED));
  return MakeError(std::string("failed to create the webview: ") + step + " failed with " + code);
}

std::wstring_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    case 500: return L"Internal Server Error";
    default: return L"";
  }
}

}  // namespace

std::string WebView2AssetOrigin(std::string_view scheme, bool https) {
  // WebView2 serves no custom scheme as an origin; a .localhost host is never
  // resolved, and the view answers it from the asset table itself.
  return std::string(https ? "https://" : "http://") + std::string(scheme) + ".localhost";
}

struct WebView2View::Engine : std::enable_shared_from_this<Engine> {
  // Receives the outcome of Start once: ready, or the step that failed.
  using Started = std::function<void(Result<void>)>;

  WebView2View* view;  // the owner; outlives every handler, which ~Engine removes
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  EventRegistrationToken browserExitedToken{};
  EventRegistrationToken downloadToken{};
  EventRegistrationToken moveFocusToken{};
  EventRegistrationToken webMessageToken{};
  EventRegistrationToken newWindowToken{};
  EventRegistrationToken resourceToken{};
  EventRegistrationToken contentLoadingToken{};
  EventRegistrationToken sourceChangedToken{};
  EventRegistrationToken processFailedToken{};
  EventRegistrationToken navigationStartingToken{};
  EventRegistrationToken navigationCompletedToken{};
  EventRegistrationToken closeRequestedToken{};
  bool handlersAdded = false;
  bool ready = false;     // started and its browser process alive
  bool navigated = false;  // it was asked to show something

  // The shell's own page (NavigateToString): its navigation is told apart from the service's by
  // its id, taken from the first navigation that starts after the call.
  bool ownPageRequested = false;
  bool showingOwnPage = false;
  UINT64 ownNavigation = 0;
  std::string loading;  // the address the service's navigation under way was last headed for

  bool downloadStarted = false;  // the top-frame navigation under way became a download

  bool unresponsive = false;  // the page's renderer was reported unresponsive
  bool pinging = false;       // a script is on its way to learn when it answers again
  bool endRequested = false;  // the shell ended the renderer
  int endAttempt = 0;         // the ways tried so far to end it
  std::unique_ptr<Timer> endDeadline;
  std::size_t scriptsPending = 0;
  HRESULT scriptError = S_OK;
  Started started;

  explicit Engine(WebView2View* owner) : view(owner) {}

  ~Engine() {
    if (const auto environment5 = environment.As<ICoreWebView2Environment5>(); environment5 && browserExitedToken.value) {
      environment5->lpVtbl->remove_BrowserProcessExited(environment5.get(), browserExitedToken);
    }
    if (const auto webview4 = webview.As<ICoreWebView2_4>(); webview4 && downloadToken.value) {
      webview4->lpVtbl->remove_DownloadStarting(webview4.get(), downloadToken);
    }
    if (controller && moveFocusToken.value) {
      controller->lpVtbl->remove_MoveFocusRequested(controller.get(), moveFocusToken);
    }
    if (webview && handlersAdded) {
      auto* w = webview.get();
      w->lpVtbl->remove_WebMessageReceived(w, webMessageToken);
      w->lpVtbl->remove_NewWindowRequested(w, newWindowToken);
      w->lpVtbl->remove_WebResourceRequested(w, resourceToken);
      w->lpVtbl->remove_ContentLoading(w, contentLoadingToken);
      w->lpVtbl->remove_SourceChanged(w, sourceChangedToken);
      w->lpVtbl->remove_ProcessFailed(w, processFailedToken);
      w->lpVtbl->remove_NavigationStarting(w, navigationStartingToken);
      w->lpVtbl->remove_NavigationCompleted(w, navigationCompletedToken);
      w->lpVtbl->remove_WindowCloseRequested(w, closeRequestedToken);
    }
    webview.Reset();
    // Close is synchronous and drops the runtime's references to our handlers.
    if (controller) controller->lpVtbl->Close(controller.get());
  }

  // A completion handler that calls `step` only while this engine still exists: the
  // runtime may answer after the view gave up on it.
  template <class Handler, class Created>
  auto Completion(void (Engine::*step)(HRESULT, Created*)) {
    return Handler::Create([weak = weak_from_this(), step](HRESULT error, Created* created) {
      if (auto self = weak.lock()) ((*self).*step)(error, created);
      return S_OK;
    });
  }

  // Creates the environment, then the controller inside the owner's window, applies
  // the options and adds the page scripts; reports to `done` when all is in place.
  void Start(Started done) {
    started = std::move(done);
    const ViewOptions& options = view->options_;
    EnvironmentRequest request;
    if (view->data_folder_) request.userDataFolder = Widen(*view->data_folder_);
    request.additionalBrowserArguments = Widen(options.engine_args);
    request.language = Widen(options.language);
    const HRESULT hr = CreateEnvironment(request, Completion<EnvironmentCompletedHandler>(&Engine::OnEnvironment).get());
    if (FAILED(hr)) Fail(hr, "creating the WebView2 environment");
  }

  void OnEnvironment(HRESULT error, ICoreWebView2Environment* created) {
    if (FAILED(error) || !created) return Fail(error, "creating the WebView2 environment");
    environment = ComRef<ICoreWebView2Environment>::Share(created);
    // Before a view exists, only the environment hears of the browser process's end.
    if (const auto environment5 = environment.As<ICoreWebView2Environment5>()) {
      const auto handler = BrowserExitedHandler::Create([weak = weak_from_this()](ICoreWebView2Environment*,
                                                                                  ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (auto self = weak.lock(); self && self->started) self->Fail(E_ABORT, "starting the WebView2 browser process");
        return S_OK;
      });
      environment5->lpVtbl->add_BrowserProcessExited(environment5.get(), handler.get(), &browserExitedToken);
    }
    const auto done = Completion<ControllerCompletedHandler>(&Engine::OnController);
    HRESULT hr = S_OK;
    if (view->options_.ephemeral) {
      // InPrivate keeps the session's data in memory. A runtime without controller options still
      // writes only into the run's own folder (see PrivateDataFolder).
      if (const auto environment10 = environment.As<ICoreWebView2Environment10>()) {
        ComRef<ICoreWebView2ControllerOptions> options;
        hr = environment10->lpVtbl->CreateCoreWebView2ControllerOptions(environment10.get(), options.Put());
        if (FAILED(hr) || !options) return Fail(FAILED(hr) ? hr : E_NOINTERFACE, "creating the WebView2 controller options");
        if (FAILED(hr = options->lpVtbl->put_IsInPrivateModeEnabled(options.get(), TRUE))) {
          return Fail(hr, "making the WebView2 view private");
        }
        hr = environment10->lpVtbl->CreateCoreWebView2ControllerWithOptions(environment10.get(), view->parent_,
                                                                           options.get(), done.get());
        if (FAILED(hr)) Fail(hr, "creating the WebView2 controller");
        return;
      }
    }
    hr = environment->lpVtbl->CreateCoreWebView2Controller(environment.get(), view->parent_, done.get());
    if (FAILED(hr)) Fail(hr, "creating the WebView2 controller");
  }

  void OnController(HRESULT error, ICoreWebView2Controller* created) {
    if (FAILED(error) || !created) return Fail(error, "creating the WebView2 controller");
    controller = ComRef<ICoreWebView2Controller>::Share(created);
    if (const auto failed = Configure()) return Fail(failed->first, failed->second);
    AddScripts();
  }

  // Settings, bounds and handlers; the failed step, if any.
  std::optional<std::pair<HRESULT, const char*>> Configure() {
    const ViewOptions& options = view->options_;
    ICoreWebView2Controller* c = controller.get();
    HRESULT hr = c->lpVtbl->get_CoreWebView2(c, webview.Put());
    if (FAILED(hr) || !webview) return std::pair{hr, "getting the WebView2 view"};
    ICoreWebView2* w = webview.get();

    RECT bounds{};
    GetClientRect(view->parent_, &bounds);
    c->lpVtbl->put_Bounds(c, bounds);
    // The record's colour shows until the first page paints, where the runtime would show white.
    if (options.background) {
      if (const auto controller2 = controller.As<ICoreWebView2Controller2>()) {
        const Color& color = *options.background;
        controller2->lpVtbl->put_DefaultBackgroundColor(controller2.get(), COREWEBVIEW2_COLOR{color.a, color.r, color.g, color.b});
      }
    }
    if (FAILED(hr = c->lpVtbl->put_IsVisible(c, TRUE))) return std::pair{hr, "showing the WebView2 view"};

    ComRef<ICoreWebView2Settings> settings;
    hr = w->lpVtbl->get_Settings(w, settings.Put());
    if (FAILED(hr) || !settings) return std::pair{hr, "getting the WebView2 settings"};
    ICoreWebView2Settings* s = settings.get();
    if (FAILED(hr = s->lpVtbl->put_IsStatusBarEnabled(s, FALSE)) ||
        FAILED(hr = s->lpVtbl->put_AreDevToolsEnabled(s, FALSE)) ||  // never on, whatever the record says
        FAILED(hr = s->lpVtbl->put_IsZoomControlEnabled(s, options.zoom_hotkeys ? TRUE : FALSE)) ||
        FAILED(hr = s->lpVtbl->put_IsWebMessageEnabled(s, TRUE)) ||
        FAILED(hr = s->lpVtbl->put_IsScriptEnabled(s, options.javascript_disabled ? FALSE : TRUE))) {
      return std::pair{hr, "applying the WebView2 settings"};
    }
    if (options.user_agent) {
      const auto settings2 = settings.As<ICoreWebView2Settings2>();
      if (!settings2) return std::pair{E_NOINTERFACE, "setting the user agent"};
      hr = settings2->lpVtbl->put_UserAgent(settings2.get(), Widen(*options.user_agent).c_str());
      if (FAILED(hr)) return std::pair{hr, "setting the user agent"};
    }

    // Handlers run while the engine is the view's; ~Engine removes them.
    const std::pair<HRESULT, const char*> registered[] = {
        {Listen(&ICoreWebView2Vtbl::add_WebMessageReceived, &Engine::OnWebMessage, webMessageToken),
         "registering the web message handler"},
        {Listen(&ICoreWebView2Vtbl::add_NewWindowRequested, &Engine::OnNewWindow, newWindowToken),
         "registering the new-window handler"},
        {Listen(&ICoreWebView2Vtbl::add_WebResourceRequested, &Engine::OnResourceRequest, resourceToken),
         "registering the asset handler"},
        {Listen(&ICoreWebView2Vtbl::add_ContentLoading, &Engine::OnContentLoading, contentLoadingToken),
         "registering the content-loading handler"},
        {Listen(&ICoreWebView2Vtbl::add_SourceChanged, &Engine::OnSourceChanged, sourceChangedToken),
         "registering the address handler"},
        {Listen(&ICoreWebView2Vtbl::add_ProcessFailed, &Engine::OnProcessFailed, processFailedToken),
         "registering the process-failure handler"},
        {Listen(&ICoreWebView2Vtbl::add_NavigationStarting, &Engine::OnNavigationStarting, navigationStartingToken),
         "registering the navigation handler"},
        {Listen(&ICoreWebView2Vtbl::add_NavigationCompleted, &Engine::OnNavigationCompleted,
                navigationCompletedToken),
         "registering the navigation handler"},
        {Listen(&ICoreWebView2Vtbl::add_WindowCloseRequested, &Engine::OnWindowCloseRequested, closeRequestedToken),
         "registering the close handler"},
    };
    handlersAdded = true;  // a token of a handler that was not added removes nothing
    for (const auto& [result, step] : registered) {
      if (FAILED(result)) return std::pair{result, step};
    }
    // Tab out of the page's last element (or Shift+Tab out of its first) reaches the host's controls.
    {
      const auto handler = MoveFocusRequestedHandler::Create(
          [this](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* args) {
            return OnMoveFocusRequested(args);
          });
      hr = c->lpVtbl->add_MoveFocusRequested(c, handler.get(), &moveFocusToken);
      if (FAILED(hr)) return std::pair{hr, "registering the focus handler"};
    }
    // Downloads keep the runtime's own flyout; the event only tells a navigation's hand-off apart.
    if (const auto webview4 = webview.As<ICoreWebView2_4>()) {
      const auto handler = DownloadStartingHandler::Create(
          [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*) { return OnDownloadStarting(); });
      hr = webview4->lpVtbl->add_DownloadStarting(webview4.get(), handler.get(), &downloadToken);
      if (FAILED(hr)) return std::pair{hr, "registering the download handler"};
    }
    if (!options.asset_scheme.empty()) {
      const std::wstring filter = Widen(WebView2AssetOrigin(options.asset_scheme, options.asset_https) + "/*");
      // The base filter sees only the top document and its same-origin frames: a worker's or a
      // cross-origin frame's request for the asset origin would go to the network.
      if (const auto webview22 = webview.As<ICoreWebView2_22>()) {
        hr = webview22->lpVtbl->AddWebResourceRequestedFilterWithRequestSourceKinds(
            webview22.get(), filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
      } else {
        hr = w->lpVtbl->AddWebResourceRequestedFilter(w, filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      }
      if (FAILED(hr)) return std::pair{hr, "intercepting the asset origin"};
    }
    return std::nullopt;
  }

  // Has the view's event of the add_X slot `add` call `on` with its arguments, filling `token`.
  template <class Iface, class Args>
  HRESULT Listen(HRESULT(STDMETHODCALLTYPE* ICoreWebView2Vtbl::*add)(ICoreWebView2*, Iface*, EventRegistrationToken*),
                 HRESULT (Engine::*on)(Args*), EventRegistrationToken& token) {
    const auto handler = Callback<Iface, ICoreWebView2*, Args*>::Create(
        [this, on](ICoreWebView2*, Args* args) { return (this->*on)(args); });
    return (webview->lpVtbl->*add)(webview.get(), handler.get(), &token);
  }

  // Every script must be in place before the first document starts.
  void AddScripts() {
    const ViewOptions& options = view->options_;
    scriptsPending = options.bridge_scripts.size() + options.page_scripts.size() + 2;  // +1 until all are asked
    const auto added = ScriptAddedHandler::Create([weak = weak_from_this()](HRESULT error, LPCWSTR) {
      if (auto self = weak.lock()) self->OnScriptAdded(error);
      return S_OK;
    });
    HRESULT hr = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview.get(), kCloseScript, added.get());
    if (FAILED(hr)) return Fail(hr, "adding a page script");
    for (const auto* group : {&options.bridge_scripts, &options.page_scripts}) {
      for (const std::string& script : *group) {
        hr = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview.get(), Widen(script).c_str(), added.get());
        if (FAILED(hr)) return Fail(hr, "adding a page script");
      }
    }
    OnScriptAdded(S_OK);
  }

  void OnScriptAdded(HRESULT error) {
    if (FAILED(error) && SUCCEEDED(scriptError)) scriptError = error;
    if (scriptsPending == 0 || --scriptsPending > 0) return;
    if (FAILED(scriptError)) return Fail(scriptError, "adding a page script");
    ready = true;
    Report(Ok());
  }

  void Fail(HRESULT hr, const char* step) { Report(CreationError(hr, step)); }

  void Report(Result<void> outcome) {
    scriptsPending = 0;
    if (auto done = std::exchange(started, nullptr)) done(std::move(outcome));
  }

  // Top frame only: frames have events of their own, which the shell does not follow.
  HRESULT OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
    if (!args) return S_OK;
    LPWSTR uri = nullptr;
    args->lpVtbl->get_Uri(args, &uri);
    const std::string url = TakeUtf8(uri);
    UINT64 id = 0;
    args->lpVtbl->get_NavigationId(args, &id);
    // NavigateToString's document has no web address; a web one that starts first is the page's own.
    const auto parsed = ParseUrl(url);
    const bool web = parsed && (parsed->scheme == "http" || parsed->scheme == "https");
    if (ownPageRequested && !web) {
      ownPageRequested = false;
      ownNavigation = id;
      showingOwnPage = true;
      return S_OK;
    }
    ownNavigation = 0;
    showingOwnPage = false;
    downloadStarted = false;
    loading = url;  // a redirect starts again with its new address
    view->delegate_->OnLoadStarted(url);
    // The runtime gives no estimate of its own: the view's steps stand for one.
    view->delegate_->OnLoadProgress(0.1);
    return S_OK;
  }

  // Not raised for history or fragment changes: those keep the document.
  HRESULT OnContentLoading(ICoreWebView2ContentLoadingEventArgs* args) {
    UINT64 id = 0;
    BOOL error_page = FALSE;
    if (args) {
      args->lpVtbl->get_NavigationId(args, &id);
      args->lpVtbl->get_IsErrorPage(args, &error_page);
    }
    if (unresponsive) {
      // A new document means a renderer that answers.
      unresponsive = false;
      view->delegate_->OnResponsivenessChanged(true);
    }
    const bool own = showingOwnPage && id == ownNavigation;
    view->delegate_->OnDocumentReplaced();
    // The runtime's own error page arrives before the failure is reported: nothing of the service came.
    if (!own && !error_page) {
      view->delegate_->OnLoadCommitted(LoadResponse{});
      view->delegate_->OnLoadProgress(0.5);
    }
    return S_OK;
  }

  HRESULT OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args) {
    if (!args) return S_OK;
    UINT64 id = 0;
    args->lpVtbl->get_NavigationId(args, &id);
    if (showingOwnPage && id == ownNavigation) return S_OK;
    NavigationResult result;
    BOOL success = TRUE;
    args->lpVtbl->get_IsSuccess(args, &success);
    result.success = success != FALSE;
    args->lpVtbl->get_WebErrorStatus(args, &result.status);
    // Older runtimes do not say; their HTTP errors then read as failures of an unknown kind.
    if (const auto args2 = ComRef<ICoreWebView2NavigationCompletedEventArgs>::Share(args)
                               .As<ICoreWebView2NavigationCompletedEventArgs2>()) {
      args2->lpVtbl->get_HttpStatusCode(args2.get(), &result.http_status);
    }
    result.download = std::exchange(downloadStarted, false);
    if (const auto failure = LoadFailureFor(result, loading)) view->delegate_->OnLoadFailed(*failure);
    view->delegate_->OnLoadFinished();
    return S_OK;
  }

  HRESULT OnMoveFocusRequested(ICoreWebView2MoveFocusRequestedEventArgs* args) {
    COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
    if (!args || FAILED(args->lpVtbl->get_Reason(args, &reason)) ||
        reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC || !view->tab_out_) {
      return S_OK;
    }
    if (view->tab_out_(reason == COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT)) args->lpVtbl->put_Handled(args, TRUE);
    return S_OK;
  }

  HRESULT OnDownloadStarting() {
    downloadStarted = true;
    return S_OK;
  }

  // Also raised for history and fragment changes, which a restart must keep too.
  HRESULT OnSourceChanged(ICoreWebView2SourceChangedEventArgs*) {
    // The shell's own page keeps the address it stands for.
    if (showingOwnPage || ownPageRequested) return S_OK;
    LPWSTR uri = nullptr;
    if (SUCCEEDED(webview->lpVtbl->get_Source(webview.get(), &uri)) && uri) {
      view->address_ = TakeUtf8(uri);
      view->delegate_->OnAddressChanged(view->address_);
    } else {
      CoTaskMemFree(uri);
    }
    return S_OK;
  }

  HRESULT OnProcessFailed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (!args || FAILED(args->lpVtbl->get_ProcessFailedKind(args, &kind))) return S_OK;
    std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason;
    ComRef<ICoreWebView2ProcessFailedEventArgs> borrowed = ComRef<ICoreWebView2ProcessFailedEventArgs>::Share(args);
    if (const auto args2 = borrowed.As<ICoreWebView2ProcessFailedEventArgs2>()) {
      COREWEBVIEW2_PROCESS_FAILED_REASON value{};
      if (SUCCEEDED(args2->lpVtbl->get_Reason(args2.get(), &value))) reason = value;
    }
    const ProcessFailure failure = JudgeProcessFailure(kind, reason, endRequested);
    switch (failure.action) {
      case ProcessFailureAction::none:
        break;
      case ProcessFailureAction::unresponsive:
        unresponsive = true;
        view->delegate_->OnResponsivenessChanged(false);
        Ping();
        break;
      case ProcessFailureAction::content_gone:
        endRequested = false;
        endDeadline.reset();
        unresponsive = false;
        view->delegate_->OnContentProcessGone(failure.exit);
        break;
      case ProcessFailureAction::browser_gone:
        // Before the view is ready, start-up has failed: the runtime will not bring it back.
        if (!ready) {
          if (started) Fail(E_ABORT, "starting the WebView2 browser process");
          break;
        }
        // The runtime has closed this view for good; only a new environment brings one back.
        ready = false;
        view->Restart();
        break;
    }
    return S_OK;
  }

  // A script reaches a hung renderer only once it answers again: its reply says so.
  void Ping() {
    if (pinging) return;
    const auto done = ScriptRunHandler::Create([weak = weak_from_this()](HRESULT error, LPCWSTR) {
      auto self = weak.lock();
      if (!self) return S_OK;
      self->pinging = false;
      if (SUCCEEDED(error) && self->unresponsive && self->ready) {
        self->unresponsive = false;
        self->view->delegate_->OnResponsivenessChanged(true);
      }
      return S_OK;
    });
    pinging = SUCCEEDED(webview->lpVtbl->ExecuteScript(webview.get(), L"0", done.get()));
  }

  // Tries the next way to end a renderer the shell asked to end, until the runtime reports it gone
  // (OnProcessFailed clears endRequested).
  void EndRendererNextWay() {
    if (!endRequested) return;
    switch (endAttempt++) {
      case 0: {
        // The DevTools protocol's Page.crash ends the renderer from its I/O thread, which a page
        // stuck in a script loop does not block. A failed call is answered with its error.
        const auto done = DevToolsCallHandler::Create([weak = weak_from_this()](HRESULT error, LPCWSTR) {
          if (auto self = weak.lock(); self && FAILED(error) && self->endAttempt == 1) self->EndRendererNextWay();
          return S_OK;
        });
        if (FAILED(webview->lpVtbl->CallDevToolsProtocolMethod(webview.get(), L"Page.crash", L"{}", done.get()))) {
          return EndRendererNextWay();
        }
        break;
      }
      case 1:
        if (EndRendererProcesses() == 0) return EndRendererNextWay();
        break;
      default:
        // Nothing ended it: report it gone all the same, so that the core loads the address anew,
        // and take a later end for what it is.
        endRequested = false;
        endDeadline.reset();
        view->delegate_->OnContentProcessGone(ProcessExit::ended_on_request);
        return;
    }
    endDeadline = view->loop_.StartTimer(kRendererEndDeadline, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->EndRendererNextWay();
    });
  }

  // Ends the renderer processes the environment lists; how many it ended. The shell's one view is
  // the environment's only one, so every renderer there is the page's or one of its frames'.
  int EndRendererProcesses() {
    const auto environment8 = environment.As<ICoreWebView2Environment8>();
    if (!environment8) return 0;
    ComRef<ICoreWebView2ProcessInfoCollection> processes;
    if (FAILED(environment8->lpVtbl->GetProcessInfos(environment8.get(), processes.Put())) || !processes) return 0;
    UINT count = 0;
    processes->lpVtbl->get_Count(processes.get(), &count);
    int ended = 0;
    for (UINT32 i = 0; i < count; ++i) {
      ComRef<ICoreWebView2ProcessInfo> process;
      if (FAILED(processes->lpVtbl->GetValueAtIndex(processes.get(), i, process.Put())) || !process) continue;
      COREWEBVIEW2_PROCESS_KIND kind = COREWEBVIEW2_PROCESS_KIND_BROWSER;
      INT32 id = 0;
      if (FAILED(process->lpVtbl->get_Kind(process.get(), &kind)) || kind != COREWEBVIEW2_PROCESS_KIND_RENDERER ||
          FAILED(process->lpVtbl->get_ProcessId(process.get(), &id)) || id <= 0) {
        continue;
      }
      HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
      if (!handle) continue;
      if (TerminateProcess(handle, 1)) ++ended;
      CloseHandle(handle);
    }
    return ended;
  }

  // The page's window.close(). The close sequence may end this engine, so it starts from the
  // window's own loop rather than inside the runtime's call.
  HRESULT OnWindowCloseRequested(IUnknown*) {
    PostMessageW(view->parent_, kPageClosingMessage, 0, 0);
    return S_OK;
  }

  HRESULT OnWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!args) return S_OK;
    LPWSTR source = nullptr;
    args->lpVtbl->get_Source(args, &source);
    const std::string sourceUrl = TakeUtf8(source);
    // The bridge posts strings; anything else reaches the core as its JSON
    // text, so a malformed request still gets the core's error reply.
    LPWSTR text = nullptr;
    if (FAILED(args->lpVtbl->TryGetWebMessageAsString(args, &text))) {
      CoTaskMemFree(text);
      text = nullptr;
      if (FAILED(args->lpVtbl->get_WebMessageAsJson(args, &text))) {
        CoTaskMemFree(text);
        return S_OK;
      }
    }
    std::string message = TakeUtf8(text);
    if (message == kCloseMessage) {
      // The core decides whether this page may close its window.
      PostMessageW(view->parent_, kPageClosingMessage, 1, 0);
      return S_OK;
    }
    // WebView2 messages have no answer of their own: replies go back as web messages.
    view->delegate_->OnBridgeMessage(std::move(message), sourceUrl, nullptr);
    return S_OK;
  }

  HRESULT OnNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!args) return E_INVALIDARG;
    LPWSTR uri = nullptr;
    const HRESULT hr = args->lpVtbl->get_Uri(args, &uri);
    const std::string url = TakeUtf8(uri);
    // An address we cannot parse is never opened. The page's window features
    // are not read: the core's handlers ignore them.
    NewWindowResponse verdict = NewWindowResponse::deny;
    if (SUCCEEDED(hr)) {
      if (const auto parsed = ParseUrl(url)) {
        // The host sees none of the page's input: a request the runtime calls user-initiated counts
        // as an action of its own (Chromium spends a click's activation on the window it opens).
        // The requester is left to the core: the top document.
        NewWindowFeatures features;
        BOOL user = FALSE;
        if (SUCCEEDED(args->lpVtbl->get_IsUserInitiated(args, &user)) && user) features.activation = ++view->user_actions_;
        verdict = view->delegate_->OnNewWindowRequested(*parsed, features);
      }
    }
    switch (verdict) {
      case NewWindowResponse::allow:
        return S_OK;  // the engine opens its own pop-up
      case NewWindowResponse::deny:
      default:
        return args->lpVtbl->put_Handled(args, TRUE);
    }
  }

  HRESULT OnResourceRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (!args) return S_OK;
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT hr = args->lpVtbl->get_Request(args, request.Put());
    if (FAILED(hr) || !request) return FAILED(hr) ? hr : E_UNEXPECTED;
    LPWSTR uri = nullptr;
    request->lpVtbl->get_Uri(request.get(), &uri);
    // The asset table is keyed by path; the engine has already normalised the URL.
    const auto parsed = ParseUrl(TakeUtf8(uri));
    std::optional<AssetResponse> answer;
    // The request's headers are not read here yet, so a request names no origin.
    if (parsed) answer = view->delegate_->OnAssetRequest(parsed->path.empty() ? "/" : parsed->path, std::nullopt);
    if (!answer) answer = AssetResponse{404, {}, {}};

    if (answer->body.size() > UINT_MAX) return E_OUTOFMEMORY;
    IStream* content = SHCreateMemStream(answer->body.data(), static_cast<UINT>(answer->body.size()));
    if (!content) return E_OUTOFMEMORY;
    const std::wstring headers = answer->mime_type.empty() ? L"" : L"Content-Type: " + Widen(answer->mime_type);
    ComRef<ICoreWebView2WebResourceResponse> response;
    hr = environment->lpVtbl->CreateWebResourceResponse(environment.get(), content, answer->status,
                                                         std::wstring(ReasonPhrase(answer->status)).c_str(),
                                                         headers.c_str(), response.Put());
    content->Release();
    if (FAILED(hr)) return hr;
    return args->lpVtbl->put_Response(args, response.get());
  }
};

WebView2View::WebView2View(HWND parent, const ViewOptions& options, ViewDelegate* delegate, Backend& loop)
    : parent_(parent),
      options_(options),
      delegate_(delegate),
      loop_(loop),
      data_folder_(options.ephemeral ? PrivateDataFolder(options.profile_dir) : options.profile_dir),
      address_(options.url) {}

WebView2View::~WebView2View() {
  engine_.reset();
  retired_.reset();
  if (com_initialized_) CoUninitialize();
}

Result<std::unique_ptr<WebView2View>> WebView2View::Create(HWND parent, const ViewOptions& options,
                                                           ViewDelegate* delegate, Backend& loop) {
  std::unique_ptr<WebView2View> view(new WebView2View(parent, options, delegate, loop));
  if (options.ephemeral && !view->data_folder_) return MakeError("failed to create the webview: no temporary folder for a private view");

  // WebView2 needs a single-threaded apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return CreationError(com, "initializing COM");
  view->com_initialized_ = true;

  // Shared with the engine, which may report after a WM_QUIT ended the wait.
  const auto started = std::make_shared<std::optional<Result<void>>>();
  view->engine_ = std::make_shared<Engine>(view.get());
  view->engine_->Start([started](Result<void> outcome) { started->emplace(std::move(outcome)); });
  switch (DispatchUntil([&] { return started->has_value(); }, kViewStartDeadline)) {
    case Wait::done:
      break;
    case Wait::quit:
      return CreationError(E_ABORT, "waiting for the WebView2 view");
    case Wait::timed_out:
      return MakeError("failed to create the webview: the WebView2 runtime did not make the view ready within " +
                       std::to_string(kViewStartDeadline.count()) + " s");
  }
  if (!**started) return (*started)->error();

  const HRESULT hr = view->Navigate(options.url);
  if (FAILED(hr)) return CreationError(hr, "navigating to the start address");
  return view;
}

void WebView2View::Restart() {
  // Called from the old engine's own event, so the old engine is let go only from a
  // later turn of the loop: when the new one is ready, or with the view.
  retired_ = std::move(engine_);
  engine_ = std::make_shared<Engine>(this);
  engine_->Start([this](Result<void> outcome) {
    if (!outcome) {
      std::fprintf(stderr, "webview: the browser process ended and could not be started again: %s\n",
                   outcome.error().message.c_str());
      return;
    }
    retired_.reset();
    // The page went with the browser process: the delegate handles it as any lost page, which
    // reloads the address that was open, unless the last loss was too recent.
    delegate_->OnContentProcessGone(ProcessExit::crashed);
  });
}

ICoreWebView2* WebView2View::Live() const { return engine_ && engine_->ready ? engine_->webview.get() : nullptr; }

void WebView2View::ShowShellPage(std::string_view html, std::string_view url) {
  ICoreWebView2* webview = Live();
  if (!webview) return;
  address_ = std::string(url);
  engine_->ownPageRequested = true;
  engine_->navigated = true;
  if (FAILED(webview->lpVtbl->NavigateToString(webview, Widen(html).c_str()))) engine_->ownPageRequested = false;
}

void WebView2View::RunShellPageScript(std::string_view script) {
  ICoreWebView2* webview = Live();
  if (!webview || !engine_->showingOwnPage) return;
  // Its answer is the page's own business; a handler is given all the same, as the runtime expects one.
  const auto done = ScriptRunHandler::Create([](HRESULT, LPCWSTR) { return S_OK; });
  webview->lpVtbl->ExecuteScript(webview, Widen(script).c_str(), done.get());
}

void WebView2View::TerminateContentProcess() {
  if (!Live() || engine_->endRequested) return;
  engine_->endRequested = true;
  engine_->endAttempt = 0;
  engine_->EndRendererNextWay();
}

HRESULT WebView2View::PostWebMessage(std::string_view message) {
  ICoreWebView2* webview = Live();
  if (!webview) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return webview->lpVtbl->PostWebMessageAsString(webview, Widen(message).c_str());
}

HRESULT WebView2View::Navigate(std::string_view url) {
  ICoreWebView2* webview = Live();
  if (!webview) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  engine_->navigated = true;
  return webview->lpVtbl->Navigate(webview, Widen(url).c_str());
}

std::string WebView2View::Source() const {
  ICoreWebView2* webview = Live();
  // A new engine shows nothing yet, and the shell's page has no address of its own.
  if (!webview || !engine_->navigated || engine_->showingOwnPage || engine_->ownPageRequested) return address_;
  LPWSTR uri = nullptr;
  if (FAILED(webview->lpVtbl->get_Source(webview, &uri))) {
    CoTaskMemFree(uri);
    return address_;
  }
  return TakeUtf8(uri);
}

void WebView2View::MoveFocus(FocusFrom from) {
  if (!engine_ || !engine_->controller) return;
  ICoreWebView2Controller* controller = engine_->controller.get();
  const COREWEBVIEW2_MOVE_FOCUS_REASON reason = from == FocusFrom::previous_control ? COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT
                                                : from == FocusFrom::next_control   ? COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS
                                                                                    : COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
  controller->lpVtbl->MoveFocus(controller, reason);
}

void WebView2View::SetBounds(const RECT& bounds) {
  if (!engine_ || !engine_->controller) return;
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->put_Bounds(controller, bounds);
}

void WebView2View::NotifyParentWindowPositionChanged() {
  if (!engine_ || !engine_->controller) return;
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->NotifyParentWindowPositionChanged(controller);
}

}  // namespace shell::win32
