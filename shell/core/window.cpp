#include "shell/core/window.h"

#include <algorithm>

#include "shell/core/app.h"
#include "shell/core/asset_origin.h"
#include "shell/core/fatal.h"
#include "shell/core/os.h"
#include "shell/core/texts.h"
#include "shell/core/view_options.h"

namespace shell {

bool IsValidLabel(std::string_view label) {
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// ---- Window ----

Window::Window(App& app, std::string label, NewWindowHandler handler)
    : app_(app),
      label_(std::move(label)),
      new_window_handler_(std::move(handler)),
      downloads_(app.backend()),
      closing_(app.backend(), {[this] { native_->AskPageToClose(); }, [this] { native_->UnloadPage(); },
                               [this](bool stop_page) { native_->Destroy(stop_page); }}) {}

Window::~Window() = default;

NewWindowResponse Window::OnNewWindowRequested(const Url& url, const NewWindowFeatures& features) {
  // Without a handler of the application's own, nothing opens: the shell has one window.
  if (!new_window_handler_) return NewWindowResponse::deny;
  // Called from the engine's callbacks, which no exception may cross: a fatal error ends here.
  try {
    return new_window_handler_(url, features);
  } catch (const std::exception& e) {
    ExitFatal(e.what());
  }
}

void Window::OnBridgeMessage(std::string_view message, std::string_view page_url,
                             std::unique_ptr<BridgeReply> reply) {
  app_.bridge().Handle(*this, message, page_url, reply.get());
}

std::optional<AssetResponse> Window::OnAssetRequest(std::string_view path) {
  const AssetProvider* assets = app_.context().assets.get();
  if (!assets) return std::nullopt;
  auto found = ResolveAssetPath(*assets, path);
  if (!found) return std::nullopt;
  // No security policy is configured, so the answer carries no CSP of its own.
  return AssetResponse{200, std::string(found->contentType), std::move(found->body)};
}

void Window::OnClosed() {
  app_.events().ForgetWindow(label_);
  app_.RemoveWindow(this);
}

void Window::OnDocumentReplaced() {
  // The new document numbers its callbacks from 1 again: the old page's listeners would call
  // whatever the new page registers under their numbers.
  app_.events().ForgetWindow(label_);
  if (recovery_) recovery_->OnDocumentReplaced();
  // Last: a close that waited for the page to unload ends the window here.
  closing_.OnDocumentReplaced();
}

// The view reports before the window has its recovery only while it is being created.
void Window::OnLoadStarted(std::string_view url) {
  if (recovery_) recovery_->OnLoadStarted(url);
}
void Window::OnLoadProgress(double fraction) {
  if (recovery_) recovery_->OnLoadProgress(fraction);
}
void Window::OnLoadCommitted() {
  if (recovery_) recovery_->OnLoadCommitted();
}
void Window::OnLoadFinished() {
  if (recovery_) recovery_->OnLoadFinished();
}
void Window::OnLoadFailed(const LoadFailure& failure) {
  if (recovery_) recovery_->OnLoadFailed(failure);
}
void Window::OnContentProcessGone(ProcessExit exit) {
  if (recovery_) recovery_->OnProcessGone(exit);
}
void Window::OnResponsivenessChanged(bool responsive) {
  if (recovery_) recovery_->OnResponsivenessChanged(responsive);
}
void Window::OnPageWaiting(PageWait question, bool waiting) {
  if (recovery_) recovery_->OnPageWaiting(question, waiting);
}
void Window::OnNetworkAvailable() {
  if (recovery_) recovery_->OnNetworkAvailable();
}

void Window::OnCloseRequested(CloseRequest from) { closing_.Request(from); }

std::optional<LeavePageQuestion> Window::OnLeavePageAsked() {
  switch (closing_.OnLeavePageAsked()) {
    case CloseSequence::LeaveVerdict::leave: return std::nullopt;
    case CloseSequence::LeaveVerdict::ask_closing: return LeavePageTexts(language_, true);
    case CloseSequence::LeaveVerdict::ask_navigating: break;
  }
  return LeavePageTexts(language_, false);
}

void Window::OnLeavePageAnswered(bool leave) { closing_.OnLeavePageAnswered(leave); }

std::optional<CloseQuestion> Window::QuestionBeforeClosing() {
  if (close_confirmed_) return std::nullopt;
  return downloads_.QuestionBeforeClosing();
}

void Window::OnCloseConfirmed() {
  close_confirmed_ = true;
  // Closed on a later turn of the loop: the last download may end from inside an engine callback
  // of the view that closing destroys.
  downloads_.CancelAll([&app = app_, label = label_] {
    app.backend().PostTask([&app, label] {
      if (Window* window = app.GetWindow(label)) window->native().Close();
    });
  });
}

PermissionMemory& Window::permissions() {
  if (!permissions_) permissions_ = std::make_unique<PermissionMemory>(permission_file_);
  return *permissions_;
}

PermissionVerdict Window::OnPermissionRequested(const PermissionRequest& request) {
  return permissions().Decide(request, language_);
}

void Window::OnPermissionAnswered(const PermissionRequest& request, bool allowed) {
  permissions().Remember(request, allowed ? PermissionAnswer::allow : PermissionAnswer::deny);
}

PermissionState Window::OnPermissionQueried(std::string_view origin, std::string_view name) {
  return QueryPermission(permissions().answers(), origin, name);
}

NotificationOrigins Window::RememberedNotifications() { return permissions().Notifications(); }

std::vector<PermissionListEntry> Window::RememberedPermissions() {
  return PermissionList(permissions().answers(), language_);
}

void Window::OnPermissionReset(std::string_view origin, PermissionKind kind) {
  if (!permissions().Forget(std::string(origin), kind)) return;
  // The engine hands a content process the notification answers once, when it starts, and keeps
  // them for its life (WebKitGTK 2.50 takes no second list): a new process, which the ended one's
  // reload brings, starts without the reset answer.
  if (kind == PermissionKind::notifications && native_) native_->TerminateContentProcess();
}

// ---- WindowBuilder ----

Result<WindowBuilder> WindowBuilder::FromConfig(App& app, const WindowConfig& config) {
  if (config.parent && !app.GetWindow(*config.parent))
    return MakeError("parent window with label `" + *config.parent + "` not found");
  return WindowBuilder(app, config);
}

WindowBuilder& WindowBuilder::OnNewWindow(NewWindowHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<Window*> WindowBuilder::Build() && {
  App& app = *app_;
  if (!IsValidLabel(config_.label))
    return MakeError("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  if (app.GetWindow(config_.label))
    return MakeError("a window with label `" + config_.label + "` already exists");

  // Windows created without an icon of their own get the context's default one.
  const Icon icon = app.context().defaultWindowIcon.value_or(Icon{});
  if (app.context().defaultWindowIcon)
    if (auto valid = ValidateIcon(icon); !valid) return valid.error();

  auto window = std::make_unique<Window>(app, config_.label, std::move(handler_));
  auto options = ComposeViewOptions(app.config(), config_, app.backend(), ReadUserEnvironment());
  if (!options) return options.error();
  app.bridge().AddScripts(*options, config_.label);
  window->language_ = ShellLanguage(options->language);
  window->downloads_.SetLanguage(window->language_);
  // An incognito view remembers nothing beyond its run.
  if (options->profile_dir && !options->ephemeral)
    window->permission_file_ = lexical_path::Join(*options->profile_dir, kPermissionFileName, NativePathStyle());
  auto native = app.backend().CreateNativeWindow(config_, *options, icon, window.get());
  if (!native) return native.error();
  window->native_ = std::move(*native);
  window->recovery_ = std::make_unique<LoadRecovery>(app.backend(), *window->native_,
                                                      ShellLanguage(options->language), options->url);
  Window* raw = window.get();
  app.windows_.push_back(std::move(window));
  return raw;
}

}  // namespace shell
