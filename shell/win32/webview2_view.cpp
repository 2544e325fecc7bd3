#include "shell/win32/webview2_view.h"

#include "shell/win32/webview2_abi.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/utf16.h"

#include <shlwapi.h>

#include <climits>

namespace webview2 {
namespace {

using shell::win32::Narrow;
using shell::win32::Widen;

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

std::wstring HeaderBlock(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  return Widen(block);
}

}  // namespace

struct View::Engine {
  ViewCallbacks callbacks;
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
    if (!args || !callbacks.webMessage) return S_OK;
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
    callbacks.webMessage(TakeUtf8(text), sourceUrl);
    return S_OK;
  }

  HRESULT OnNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!args) return E_INVALIDARG;
    LPWSTR uri = nullptr;
    const HRESULT hr = args->lpVtbl->get_Uri(args, &uri);
    const std::string url = TakeUtf8(uri);
    NewWindowVerdict verdict = NewWindowVerdict::kDeny;
    if (SUCCEEDED(hr) && callbacks.newWindow) verdict = callbacks.newWindow(url);
    switch (verdict) {
      case NewWindowVerdict::kAllow:
        return S_OK;
      case NewWindowVerdict::kDeny:
      default:
        return args->lpVtbl->put_Handled(args, TRUE);
    }
  }

  HRESULT OnResourceRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (!args || !callbacks.assetRequest) return S_OK;
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT hr = args->lpVtbl->get_Request(args, request.Put());
    if (FAILED(hr) || !request) return FAILED(hr) ? hr : E_UNEXPECTED;
    LPWSTR uri = nullptr;
    LPWSTR method = nullptr;
    request->lpVtbl->get_Uri(request.get(), &uri);
    request->lpVtbl->get_Method(request.get(), &method);
    const std::string url = TakeUtf8(uri);
    const std::string verb = TakeUtf8(method);

    const AssetResponse answer = callbacks.assetRequest(url, verb);
    if (answer.body.size() > UINT_MAX) return E_OUTOFMEMORY;
    IStream* content = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                         static_cast<UINT>(answer.body.size()));
    if (!content) return E_OUTOFMEMORY;
    ComRef<ICoreWebView2WebResourceResponse> response;
    hr = environment->lpVtbl->CreateWebResourceResponse(environment.get(), content, answer.status,
                                                         Widen(answer.reason).c_str(),
                                                         HeaderBlock(answer.headers).c_str(), response.Put());
    content->Release();
    if (FAILED(hr)) return hr;
    return args->lpVtbl->put_Response(args, response.get());
  }
};

View::View() : engine_(std::make_unique<Engine>()) {}

View::~View() {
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

View::Created View::Create(HWND parent, const ViewOptions& options, ViewCallbacks callbacks) {
  std::unique_ptr<View> view(new View());
  Engine& engine = *view->engine_;
  engine.callbacks = std::move(callbacks);
  auto fail = [](HRESULT hr, const char* step) { return Created{nullptr, FAILED(hr) ? hr : E_UNEXPECTED, step}; };

  // WebView2 needs a single-threaded apartment on this thread.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return fail(hr, "initializing COM");
  engine.comInitialized = true;

  EnvironmentRequest request;
  if (options.profileFolder) request.userDataFolder = Widen(*options.profileFolder);
  request.additionalBrowserArguments = Widen(options.engineArguments);
  request.language = Widen(options.language);

  const auto environment = std::make_shared<Pending<ICoreWebView2Environment>>();
  hr = CreateEnvironment(request, EnvironmentCompletedHandler::Create([environment](HRESULT error, ICoreWebView2Environment* created) {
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
      FAILED(hr = s->lpVtbl->put_IsZoomControlEnabled(s, options.zoomControl ? TRUE : FALSE)) ||
      FAILED(hr = s->lpVtbl->put_IsWebMessageEnabled(s, TRUE)) ||
      FAILED(hr = s->lpVtbl->put_IsScriptEnabled(s, options.scriptEnabled ? TRUE : FALSE))) {
    return fail(hr, "applying the WebView2 settings");
  }
  if (options.userAgent) {
    const auto settings2 = settings.As<ICoreWebView2Settings2>();
    if (!settings2) return fail(E_NOINTERFACE, "setting the user agent");
    hr = settings2->lpVtbl->put_UserAgent(settings2.get(), Widen(*options.userAgent).c_str());
    if (FAILED(hr)) return fail(hr, "setting the user agent");
  }

  View* self = view.get();
  hr = webview->lpVtbl->add_WebMessageReceived(
      webview, WebMessageReceivedHandler::Create([self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return self->engine_->OnWebMessage(args);
      }).get(),
      &engine.webMessageToken);
  if (FAILED(hr)) return fail(hr, "registering the web message handler");
  hr = webview->lpVtbl->add_NewWindowRequested(
      webview, NewWindowRequestedHandler::Create([self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return self->engine_->OnNewWindow(args);
      }).get(),
      &engine.newWindowToken);
  if (FAILED(hr)) return fail(hr, "registering the new-window handler");
  hr = webview->lpVtbl->add_WebResourceRequested(
      webview, WebResourceRequestedHandler::Create([self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return self->engine_->OnResourceRequest(args);
      }).get(),
      &engine.resourceToken);
  if (FAILED(hr)) return fail(hr, "registering the asset handler");
  hr = webview->lpVtbl->add_ContentLoading(
      webview, ContentLoadingHandler::Create([self](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        if (self->engine_->callbacks.contentLoading) self->engine_->callbacks.contentLoading();
        return S_OK;
      }).get(),
      &engine.contentLoadingToken);
  if (FAILED(hr)) return fail(hr, "registering the content-loading handler");
  engine.handlersAdded = true;
  if (!options.assetOrigin.empty()) {
    const std::wstring filter = Widen(options.assetOrigin + "/*");
    hr = webview->lpVtbl->AddWebResourceRequestedFilter(webview, filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return fail(hr, "intercepting the asset origin");
  }

  // Every script must be in place before the first document starts.
  const auto scripts = std::make_shared<PendingScripts>();
  scripts->pending = options.scripts.size();
  const auto scriptAdded = ScriptAddedHandler::Create([scripts](HRESULT error, LPCWSTR) {
    if (FAILED(error) && SUCCEEDED(scripts->error)) scripts->error = error;
    --scripts->pending;
    return S_OK;
  });
  for (const std::string& script : options.scripts) {
    hr = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview, Widen(script).c_str(), scriptAdded.get());
    if (FAILED(hr)) return fail(hr, "adding a page script");
  }
  if (!DispatchUntil([&] { return scripts->pending == 0; })) return fail(E_ABORT, "waiting for the page scripts");
  if (FAILED(scripts->error)) return fail(scripts->error, "adding a page script");

  hr = view->Navigate(options.url);
  if (FAILED(hr)) return fail(hr, "navigating to the start address");
  return Created{std::move(view), S_OK, {}};
}

HRESULT View::PostWebMessage(const std::string& message) {
  ICoreWebView2* webview = engine_->webview.get();
  return webview->lpVtbl->PostWebMessageAsString(webview, Widen(message).c_str());
}

HRESULT View::Navigate(const std::string& url) {
  ICoreWebView2* webview = engine_->webview.get();
  return webview->lpVtbl->Navigate(webview, Widen(url).c_str());
}

HRESULT View::ExecuteScript(const std::string& script) {
  ICoreWebView2* webview = engine_->webview.get();
  static const auto ignoreResult = ScriptExecutedHandler::Create([](HRESULT, LPCWSTR) { return S_OK; });
  return webview->lpVtbl->ExecuteScript(webview, Widen(script).c_str(), ignoreResult.get());
}

std::string View::Source() const {
  ICoreWebView2* webview = engine_->webview.get();
  LPWSTR uri = nullptr;
  if (FAILED(webview->lpVtbl->get_Source(webview, &uri))) {
    CoTaskMemFree(uri);
    return {};
  }
  return TakeUtf8(uri);
}

void View::SetBounds(const RECT& bounds) {
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->put_Bounds(controller, bounds);
}

void View::NotifyParentWindowPositionChanged() {
  ICoreWebView2Controller* controller = engine_->controller.get();
  controller->lpVtbl->NotifyParentWindowPositionChanged(controller);
}

}  // namespace webview2
