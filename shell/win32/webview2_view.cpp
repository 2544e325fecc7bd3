#include "shell/win32/webview2_view.h"

#include "shell/core/url.h"
#include "shell/win32/webview2_abi.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/utf16.h"

#include <shlwapi.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <optional>

namespace shell::win32 {

// The engine's interfaces and our COM reference and handler types.
using namespace webview2;

namespace {

// Dispatches the thread's messages until done() holds. WM_QUIT ends the wait
// early and is put back so the caller's loop still sees it.
bool DispatchUntil(const std::function<bool()>& done) {
  MSG message;
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return false;
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

std::string TakeUtf8(LPWSTR text) {
  const CoTaskString owned(text);
  return text ? Narrow(text) : std::string();
}

// Result of an asynchronous creation. Shared with the completion handler,
// which the runtime may still call after we stopped waiting.
template <class T>
struct Pending {
  std::optional<HRESULT> result;
  ComRef<T> object;

  HRESULT Complete(HRESULT error, T* created) {
    if (created) {
      created->lpVtbl->AddRef(created);
      object = ComRef<T>::Adopt(created);
    }
    result = error;
    return S_OK;
  }
};

struct PendingScripts {
  std::size_t pending = 0;
  HRESULT error = S_OK;
};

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

struct WebView2View::Engine {
  ViewDelegate* delegate;
  bool comInitialized = false;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  EventRegistrationToken webMessageToken{};
  EventRegistrationToken newWindowToken{};
  EventRegistrationToken resourceToken{};
  EventRegistrationToken contentLoadingToken{};
  bool handlersAdded = false;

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
    // WebView2 messages have no answer of their own: replies go back as scripts.
    delegate->OnBridgeMessage(TakeUtf8(text), sourceUrl, nullptr);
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
      if (const auto parsed = ParseUrl(url)) verdict = delegate->OnNewWindowRequested(*parsed, NewWindowFeatures{});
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
    if (parsed) answer = delegate->OnAssetRequest(parsed->path.empty() ? "/" : parsed->path);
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

WebView2View::WebView2View(ViewDelegate* delegate) : engine_(std::make_unique<Engine>()) {
  engine_->delegate = delegate;
}

WebView2View::~WebView2View() {
  Engine& engine = *engine_;
  if (engine.webview && engine.handlersAdded) {
    auto* webview = engine.webview.get();
    webview->lpVtbl->remove_WebMessageReceived(webview, engine.webMessageToken);
    webview->lpVtbl->remove_NewWindowRequested(webview, engine.newWindowToken);
    webview->lpVtbl->remove_WebResourceRequested(webview, engine.resourceToken);
    webview->lpVtbl->remove_ContentLoading(webview, engine.contentLoadingToken);
  }
  engine.webview.Reset();
  // Close is synchronous and drops the runtime's references to our handlers.
  if (engine.controller) engine.controller->lpVtbl->Close(engine.controller.get());
  engine.controller.Reset();
  engine.environment.Reset();
  if (engine.comInitialized) CoUninitialize();
}

Result<std::unique_ptr<WebView2View>> WebView2View::Create(HWND parent, const ViewOptions& options,
                                                           ViewDelegate* delegate) {
  std::unique_ptr<WebView2View> view(new WebView2View(delegate));
  Engine& engine = *view->engine_;
  auto fail = [](HRESULT hr, const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(FAILED(hr) ? hr : E_UNEXPECTED));
    return MakeError(std::string("failed to create the webview: ") + step + " failed with " + code);
  };

  // WebView2 needs a single-threaded apartment on this thread.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return fail(hr, "initializing COM");
  engine.comInitialized = true;

  EnvironmentRequest request;
  if (options.profile_dir) request.userDataFolder = Widen(*options.profile_dir);
  request.additionalBrowserArguments = Widen(options.engine_args);
  request.language = Widen(options.language);

  const auto environment = std::make_shared<Pending<ICoreWebView2Environment>>();
  hr = CreateEnvironment(
      request, EnvironmentCompletedHandler::Create([environment](HRESULT error, ICoreWebView2Environment* created) {
                 return environment->Complete(error, created);
               }).get());
  if (FAILED(hr)) return fail(hr, "creating the WebView2 environment");
  if (!DispatchUntil([&] { return environment->result.has_value(); })) return fail(E_ABORT, "waiting for the WebView2 environment");
  if (FAILED(*environment->result) || !environment->object) return fail(*environment->result, "creating the WebView2 environment");
  engine.environment = environment->object;

  const auto controllerCreated = std::make_shared<Pending<ICoreWebView2Controller>>();
  hr = engine.environment->lpVtbl->CreateCoreWebView2Controller(
      engine.environment.get(), parent,
      ControllerCompletedHandler::Create([controllerCreated](HRESULT error, ICoreWebView2Controller* created) {
        return controllerCreated->Complete(error, created);
      }).get());
  if (FAILED(hr)) return fail(hr, "creating the WebView2 controller");
  if (!DispatchUntil([&] { return controllerCreated->result.has_value(); })) return fail(E_ABORT, "waiting for the WebView2 controller");
  if (FAILED(*controllerCreated->result) || !controllerCreated->object) return fail(*controllerCreated->result, "creating the WebView2 controller");
  engine.controller = controllerCreated->object;

  ICoreWebView2Controller* controller = engine.controller.get();
  hr = controller->lpVtbl->get_CoreWebView2(controller, engine.webview.Put());
  if (FAILED(hr) || !engine.webview) return fail(hr, "getting the WebView2 view");
  ICoreWebView2* webview = engine.webview.get();

  RECT bounds{};
  GetClientRect(parent, &bounds);
  controller->lpVtbl->put_Bounds(controller, bounds);
  hr = controller->lpVtbl->put_IsVisible(controller, TRUE);
  if (FAILED(hr)) return fail(hr, "showing the WebView2 view");

  ComRef<ICoreWebView2Settings> settings;
  hr = webview->lpVtbl->get_Settings(webview, settings.Put());
  if (FAILED(hr) || !settings) return fail(hr, "getting the WebView2 settings");
  ICoreWebView2Settings* s = settings.get();
  if (FAILED(hr = s->lpVtbl->put_IsStatusBarEnabled(s, FALSE)) ||
      FAILED(hr = s->lpVtbl->put_AreDevToolsEnabled(s, FALSE)) ||  // never on, whatever the record says
      FAILED(hr = s->lpVtbl->put_IsZoomControlEnabled(s, options.zoom_hotkeys ? TRUE : FALSE)) ||
      FAILED(hr = s->lpVtbl->put_IsWebMessageEnabled(s, TRUE)) ||
      FAILED(hr = s->lpVtbl->put_IsScriptEnabled(s, options.javascript_disabled ? FALSE : TRUE))) {
    return fail(hr, "applying the WebView2 settings");
  }
  if (options.user_agent) {
    const auto settings2 = settings.As<ICoreWebView2Settings2>();
    if (!settings2) return fail(E_NOINTERFACE, "setting the user agent");
    hr = settings2->lpVtbl->put_UserAgent(settings2.get(), Widen(*options.user_agent).c_str());
    if (FAILED(hr)) return fail(hr, "setting the user agent");
  }

  Engine* self = &engine;
  hr = webview->lpVtbl->add_WebMessageReceived(
      webview,
      WebMessageReceivedHandler::Create([self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return self->OnWebMessage(args);
      }).get(),
      &engine.webMessageToken);
  if (FAILED(hr)) return fail(hr, "registering the web message handler");
  hr = webview->lpVtbl->add_NewWindowRequested(
      webview,
      NewWindowRequestedHandler::Create([self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return self->OnNewWindow(args);
      }).get(),
      &engine.newWindowToken);
  if (FAILED(hr)) return fail(hr, "registering the new-window handler");
  hr = webview->lpVtbl->add_WebResourceRequested(
      webview,
      WebResourceRequestedHandler::Create([self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return self->OnResourceRequest(args);
      }).get(),
      &engine.resourceToken);
  if (FAILED(hr)) return fail(hr, "registering the asset handler");
  hr = webview->lpVtbl->add_ContentLoading(
      webview,
      ContentLoadingHandler::Create([self](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        // Not raised for history or fragment changes: those keep the document.
        self->delegate->OnDocumentReplaced();
        return S_OK;
      }).get(),
      &engine.contentLoadingToken);
  if (FAILED(hr)) return fail(hr, "registering the content-loading handler");
  engine.handlersAdded = true;
  if (!options.asset_scheme.empty()) {
    const std::wstring filter = Widen(WebView2AssetOrigin(options.asset_scheme, options.asset_https) + "/*");
    hr = webview->lpVtbl->AddWebResourceRequestedFilter(webview, filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return fail(hr, "intercepting the asset origin");
  }

  // Every script must be in place before the first document starts.
  const auto scripts = std::make_shared<PendingScripts>();
  scripts->pending = options.bridge_scripts.size() + options.page_scripts.size();
  const auto scriptAdded = ScriptAddedHandler::Create([scripts](HRESULT error, LPCWSTR) {
    if (FAILED(error) && SUCCEEDED(scripts->error)) scripts->error = error;
    --scripts->pending;
    return S_OK;
  });
  for (const auto* group : {&options.bridge_scripts, &options.page_scripts}) {
    for (const std::string& script : *group) {
      hr = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview, Widen(script).c_str(), scriptAdded.get());
      if (FAILED(hr)) return fail(hr, "adding a page script");
    }
  }
  if (!DispatchUntil([&] { return scripts->pending == 0; })) return fail(E_ABORT, "waiting for the page scripts");
  if (FAILED(scripts->error)) return fail(scripts->error, "adding a page script");

  hr = view->Navigate(options.url);
  if (FAILED(hr)) return fail(hr, "navigating to the start address");
  return view;
}

HRESULT WebView2View::ExecuteScript(std::string_view script) {
  ICoreWebView2* webview = engine_->webview.get();
  static const auto ignoreResult = ScriptExecutedHandler::Create([](HRESULT, LPCWSTR) { return S_OK; });
  return webview->lpVtbl->ExecuteScript(webview, Widen(script).c_str(), ignoreResult.get());
}

HRESULT WebView2View::PostWebMessage(std::string_view message) {
  ICoreWebView2* webview = engine_->webview.get();
  return webview->lpVtbl->PostWebMessageAsString(webview, Widen(message).c_str());
}

HRESULT WebView2View::Navigate(std::string_view url) {
  ICoreWebView2* webview = engine_->webview.get();
  return webview->lpVtbl->Navigate(webview, Widen(url).c_str());
}

std::string WebView2View::Source() const {
  ICoreWebView2* webview = engine_->webview.get();
  LPWSTR uri = nullptr;
  if (FAILED(webview->lpVtbl->get_Source(webview, &uri))) {
    CoTaskMemFree(uri);
    return {};
  }
  return TakeUtf8(uri);
}

void WebView2View::SetBounds(const RECT& bounds) {
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->put_Bounds(controller, bounds);
}

void WebView2View::NotifyParentWindowPositionChanged() {
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->NotifyParentWindowPositionChanged(controller);
}

}  // namespace shell::win32
