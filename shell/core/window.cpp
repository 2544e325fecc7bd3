#include "shell/core/window.h"

#include <algorithm>
#include <utility>

#include "shell/core/app.h"
#include "shell/core/asset_origin.h"
#include "shell/core/fatal.h"
#include "shell/core/link_policy.h"
#include "shell/core/os.h"
#include "shell/core/texts.h"
#include "shell/core/url.h"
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
                               [this](bool stop_page) { native_->Destroy(stop_page); }}) {
  closing_.AddCheck([this](bool may_ask, std::function<void(bool)> done) {
    downloads_.CheckBeforeClosing(*native_, may_ask, std::move(done));
  });
}

Window::~Window() = default;

NewWindowResponse Window::OnNewWindowRequested(const Url& url, const NewWindowFeatures& features) {
  // Without a handler of the application's own, nothing opens: the shell has one window.
  if (!new_window_handler_) return NewWindowResponse::deny;
  // The requester is the document the engine names, else the top one: the service's own page, or
  // third-party content that needs the user for each request.
  const std::string requester =
      !features.requester_origin.empty() ? features.requester_origin : way_back_ ? way_back_->top_origin() : "";
  const bool own = requester.empty() || requester == service_origin_ || requester == local_origin_;
  if (auto admitted = new_window_gate_.Admit(!own, features.activation); !admitted) {
    WriteStderrLine("new window: refused " + url.Serialize() + " from " + requester + ": " + admitted.error().message);
    return NewWindowResponse::deny;
  }
  // Called from the engine's callbacks, which no exception may cross: a fatal error ends here.
  try {
    return new_window_handler_(WithoutMailAttachments(url), features);
  } catch (const std::exception& e) {
    ExitFatal(e.what());
  }
}

void Window::OnBridgeMessage(std::string_view message, std::string_view page_url,
                             std::unique_ptr<BridgeReply> reply) {
  app_.bridge().Handle(*this, message, page_url, reply.get());
}

std::optional<AssetResponse> Window::OnAssetRequest(std::string_view path, std::optional<std::string_view> origin) {
  if (!AssetRequestAllowed(origin, local_origin_)) return std::nullopt;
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
  // Questions of the page that went are dropped unanswered, which the engine takes as refusals;
  // nothing is remembered of them.
  if (!permission_questions_.empty()) {
    for (const auto& q : std::exchange(permission_questions_, {}))
      if (recovery_) recovery_->OnPageWaiting(q.wait, false);
    native_->RemoveBar(BarSlot::permission);
  }
  if (recovery_) recovery_->OnDocumentReplaced();
  // Last: a close that waited for the page to unload ends the window here.
  closing_.OnDocumentReplaced();
}

// The view reports before the window has its features only while it is being created.
void Window::OnAddressChanged(std::string_view url) {
  if (way_back_) way_back_->OnAddressChanged(url);
}

void Window::OnFocusGained() {
  // The person may come back having freed space elsewhere.
  if (disk_space_) disk_space_->Check();
}

void Window::OnLoadStarted(std::string_view url) {
  if (recovery_) recovery_->OnLoadStarted(url);
}
void Window::OnLoadProgress(double fraction) {
  if (recovery_) recovery_->OnLoadProgress(fraction);
}
void Window::OnLoadCommitted(const LoadResponse& response) {
  if (recovery_) recovery_->OnLoadCommitted(response);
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

void Window::OnNetworkChanged(bool available) {
  // The system speaks of every change of route; only a way back to the network is news.
  const bool came_back = available && network_available_ == false;
  network_available_ = available;
  if (came_back && recovery_) recovery_->OnNetworkAvailable();
}

void Window::OnCloseRequested(CloseRequest from) {
  if (from == CloseRequest::script) {
    // The service's own page may always close its window; a foreign page keeps the engine's rule,
    // and a close under way is not started again.
    const auto page = ParseUrl(native_->CurrentUrl());
    if (!page || service_origin_.empty() || page->Origin() != service_origin_ || closing_.closing()) return;
  }
  closing_.Request(from);
}

std::optional<LeavePageQuestion> Window::OnLeavePageAsked() {
  switch (closing_.OnLeavePageAsked()) {
    case CloseSequence::LeaveVerdict::leave: return std::nullopt;
    case CloseSequence::LeaveVerdict::ask_closing: return LeavePageTexts(language_, true);
    case CloseSequence::LeaveVerdict::ask_navigating: break;
  }
  return LeavePageTexts(language_, false);
}

void Window::OnLeavePageAnswered(bool leave) { closing_.OnLeavePageAnswered(leave); }

PermissionMemory& Window::permissions() {
  if (!permissions_) permissions_ = std::make_unique<PermissionMemory>(permission_file_);
  return *permissions_;
}

void Window::OnPermissionRequested(const PermissionRequest& request, std::function<void(bool)> answer) {
  PermissionVerdict verdict = permissions().Decide(request, language_);
  switch (verdict.action) {
    case PermissionVerdict::Action::allow: return answer(true);
    case PermissionVerdict::Action::deny: return answer(false);
    case PermissionVerdict::Action::ask: break;
  }
  // The page waits on the answer; a clipboard read holds its process until then.
  const PageWait wait = request.kinds == std::vector<PermissionKind>{PermissionKind::clipboard_read}
                            ? PageWait::clipboard
                            : PageWait::permission;
  permission_questions_.push_back({request, std::move(verdict), std::move(answer), wait});
  if (recovery_) recovery_->OnPageWaiting(wait, true);
  if (permission_questions_.size() == 1) AskNextPermission();
}

void Window::AskNextPermission() {
  if (permission_questions_.empty()) return;
  const PermissionVerdict& verdict = permission_questions_.front().verdict;
  native_->ShowBar(BarSlot::permission,
                   Bar{verdict.question, {verdict.allow_label, verdict.deny_label}, std::nullopt, [this](std::size_t button) {
                         if (permission_questions_.empty()) return;
                         std::deque<PermissionQuestion> waiting = std::exchange(permission_questions_, {});
                         for (const auto& q : waiting)
                           if (recovery_) recovery_->OnPageWaiting(q.wait, false);
                         PermissionQuestion asked = std::move(waiting.front());
                         waiting.pop_front();
                         const bool allowed = button == 0;
                         permissions().Remember(asked.request, allowed ? PermissionAnswer::allow : PermissionAnswer::deny);
                         asked.answer(allowed);
                         // The answer may settle the ones behind it (the same kinds of the same page).
                         for (auto& q : waiting) OnPermissionRequested(q.request, std::move(q.answer));
                       },
                       std::nullopt});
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
  window->language_ = options->text_language;
  if (auto first = ParseUrl(options->url)) window->service_origin_ = first->Origin();
  window->local_origin_ = app.backend().AssetOrigin(kAssetProtocol, config_.useHttpsScheme);
  window->downloads_.SetLanguage(window->language_);
  // An incognito view remembers nothing beyond its run.
  if (options->profile_dir && !options->ephemeral)
    window->permission_file_ = lexical_path::Join(*options->profile_dir, kPermissionFileName, NativePathStyle());
  auto native = app.backend().CreateNativeWindow(config_, *options, icon, window.get());
  if (!native) return native.error();
  window->native_ = std::move(*native);
  NativeWindow& made = *window->native_;
  window->recovery_ = std::make_unique<LoadRecovery>(app.backend(), made, window->language_, options->url);
  window->way_back_ = std::make_unique<WayBack>(made, options->url, window->local_origin_, window->language_);
  // The engine drops writes without a word when the profile's disk is full, so the window says so.
  if (options->profile_dir && !options->ephemeral)
    window->disk_space_ = std::make_unique<DiskSpaceWatch>(
        app.backend(), window->language_,
        [&backend = app.backend(), folder = *options->profile_dir] { return backend.FreeSpace(folder); },
        [&made](std::optional<std::string_view> notice) {
          if (notice) made.ShowBar(BarSlot::disk_space, Bar{std::string(*notice), {}, std::nullopt, nullptr, std::nullopt});
          else made.RemoveBar(BarSlot::disk_space);
        });
  // Where the system would not let the engine wall pages off, they run anyway, and the person is told.
  if (!made.PagesSandboxed())
    made.ShowBar(BarSlot::page_sandbox, Bar{std::string(Tr(Text::page_sandbox_off, window->language_)),
                                            {std::string(Tr(Text::page_sandbox_off_dismiss, window->language_))},
                                            std::nullopt, [](std::size_t) {}, 0});
  Window* raw = window.get();
  app.windows_.push_back(std::move(window));
  return raw;
}

}  // namespace shell
