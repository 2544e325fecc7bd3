// The browser view on WebView2: translates between the core's view options
// and delegate and the WebView2 layer (webview2_view.h). It decides nothing.
#include "shell/win32/browser_view.h"

#include "shell/core/url.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_view.h"

#include <cstdio>

namespace shell::win32 {
namespace {

class WebView2BrowserView final : public BrowserView {
 public:
  explicit WebView2BrowserView(std::unique_ptr<webview2::View> view) : view_(std::move(view)) {}

  void SetBounds(const RECT& bounds) override { view_->SetBounds(bounds); }
  void RunBridgeScript(std::string_view script) override { view_->ExecuteScript(std::string(script)); }
  std::string CurrentUrl() const override { return view_->Source(); }
  void Navigate(std::string_view url) override { view_->Navigate(std::string(url)); }

 private:
  std::unique_ptr<webview2::View> view_;
};

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "";
  }
}

webview2::AssetResponse AnswerAsset(ViewDelegate* delegate, const std::string& url) {
  // The asset table is keyed by path; the engine has already normalised the URL.
  const auto parsed = ParseUrl(url);
  std::optional<AssetResponse> answer;
  if (parsed) answer = delegate->OnAssetRequest(parsed->path.empty() ? "/" : parsed->path);
  webview2::AssetResponse response;
  if (!answer) {
    response.status = 404;
    response.reason = ReasonPhrase(404);
    return response;
  }
  response.status = answer->status;
  response.reason = ReasonPhrase(answer->status);
  if (!answer->mime_type.empty()) response.headers.emplace_back("Content-Type", answer->mime_type);
  response.body.assign(answer->body.begin(), answer->body.end());
  return response;
}

webview2::NewWindowVerdict DecideNewWindow(ViewDelegate* delegate, const std::string& url) {
  // An address we cannot parse is never opened. The page's window features
  // are not read: the core's handlers ignore them.
  const auto parsed = ParseUrl(url);
  if (!parsed) return webview2::NewWindowVerdict::kDeny;
  switch (delegate->OnNewWindowRequested(*parsed, NewWindowFeatures{})) {
    case NewWindowResponse::allow:
      return webview2::NewWindowVerdict::kAllow;
    case NewWindowResponse::deny:
    default:
      return webview2::NewWindowVerdict::kDeny;
  }
}

}  // namespace

std::string WebView2AssetOrigin(std::string_view scheme, bool https) {
  // WebView2 serves no custom scheme as an origin; a .localhost host is never
  // resolved, and the view answers it from the asset table itself.
  return std::string(https ? "https://" : "http://") + std::string(scheme) + ".localhost";
}

Result<std::unique_ptr<BrowserView>> CreateBrowserView(HWND window, const ViewOptions& options,
                                                      ViewDelegate* delegate) {
  webview2::ViewOptions view;
  view.profileFolder = options.profile_dir;
  view.engineArguments = options.engine_args;
  view.language = options.language;
  view.zoomControl = options.zoom_hotkeys;
  view.scriptEnabled = !options.javascript_disabled;
  view.userAgent = options.user_agent;
  view.scripts = options.bridge_scripts;
  view.scripts.insert(view.scripts.end(), options.page_scripts.begin(), options.page_scripts.end());
  view.assetOrigin = WebView2AssetOrigin(options.asset_scheme, options.asset_https);
  view.url = options.url;

  webview2::ViewCallbacks callbacks;
  callbacks.assetRequest = [delegate](const std::string& url, const std::string&) {
    return AnswerAsset(delegate, url);
  };
  callbacks.webMessage = [delegate](const std::string& message, const std::string& source) {
    // WebView2 messages have no answer of their own: replies go back as scripts.
    delegate->OnBridgeMessage(message, source, nullptr);
  };
  callbacks.newWindow = [delegate](const std::string& url) { return DecideNewWindow(delegate, url); };
  callbacks.contentLoading = [delegate] { delegate->OnDocumentReplaced(); };

  auto created = webview2::View::Create(window, view, std::move(callbacks));
  if (!created.view) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(created.error));
    return MakeError("failed to create the webview: " + created.failedStep + " failed with " + code);
  }
  return std::unique_ptr<BrowserView>(std::make_unique<WebView2BrowserView>(std::move(created.view)));
}

}  // namespace shell::win32
