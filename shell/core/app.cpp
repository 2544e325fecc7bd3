#include "shell/core/app.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "shell/core/asset_origin.h"
#include "shell/core/bridge.h"
#include "shell/core/events.h"
#include "shell/core/fatal.h"
#include "shell/core/commands.h"
#include "shell/core/os.h"
#include "shell/core/view_options.h"
#include "shell/core/z85.h"

namespace shell {
namespace {

std::string NewBridgeKey() {
  std::array<std::uint8_t, 16> bytes{};
  FillRandom(bytes);
  return *Z85Encode(bytes);
}

// Runs `fn` inside the loop; a fatal error is held and the loop stopped with 101.
template <class Fn>
void HoldFatal(Backend& backend, std::string& held, Fn&& fn) {
  try {
    fn();
  } catch (const FatalError& e) {
    held = e.what();
    backend.Quit(kFatalExitCode);
  } catch (const std::exception& e) {
    held = e.what();
    backend.Quit(kFatalExitCode);
  }
}

}  // namespace

bool IsValidLabel(std::string_view label) {
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// ---- Builder ----

Builder::Builder() : bridge_key_(NewBridgeKey()) {}

Builder& Builder::AddPlugin(std::unique_ptr<Plugin> plugin) {
  std::erase_if(plugins_, [&](const auto& p) { return p->Name() == plugin->Name(); });
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::SetSetupHook(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

void Builder::Run(Context context) {
  int code = kFatalExitCode;
  try {
    code = BuildAndRun(std::move(context), CreatePlatformBackend());
  } catch (const std::exception& e) {
    ExitFatal(e.what());
  }
  std::exit(code);
}

int Builder::RunForTesting(Context context, std::unique_ptr<Backend> backend) {
  return BuildAndRun(std::move(context), std::move(backend));
}

int Builder::BuildAndRun(Context context, std::unique_ptr<Backend> backend) {
  const auto& install = context.config.bundle.windows.webviewInstallMode;
  const bool fixed_runtime = install.kind == WebviewInstallMode::Kind::fixedRuntime;
  const std::string fixed_runtime_path = install.fixedRuntimePath;

  auto app = std::make_shared<App>(std::move(context), std::move(backend), bridge_key_);
  auto fail_run = [](const Error& e) { Fatal("error while running the application: " + e.message); };

  if (fixed_runtime) {
    // Points the engine's loader at the runtime shipped beside the executable.
    if (auto folder = ResourceFolder()) SetEnvVar("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", *folder + "/" + fixed_runtime_path);
  }
  if (auto r = app->backend().Init(); !r) fail_run(r.error());
  RegisterBuiltinServices(*app);
  for (auto& plugin : plugins_)
    if (auto r = plugin->Initialize(*app); !r) fail_run(r.error());

  std::string held;
  Backend& loop = app->backend();
  loop.PostTask([&] {
    HoldFatal(loop, held, [&] {
      if (auto r = app->CreateConfiguredWindows(); !r) Fatal("error while creating windows: " + r.error().message);
      if (app->context().assets) app->context().assets->Setup(*app);
      if (setup_) {
        if (auto r = setup_(*app); !r)
          Fatal("Failed to setup app: error encountered during setup hook: " + r.error().message);
      }
    });
  });
  const int code = loop.Run();
  // A window's new-window handler holds a handle on the application, so the application
  // cannot end while a window lives: the windows go first, whether closed or still open.
  app->DropWindows();
  if (!held.empty()) Fatal(held);
  return code;
}

// ---- App ----

App::App(Context context, std::unique_ptr<Backend> backend, std::string bridge_key)
    : context_(std::move(context)), backend_(std::move(backend)), bridge_key_(std::move(bridge_key)) {}

App::~App() = default;

Window* App::GetWindow(std::string_view label) const {
  for (const auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> App::Windows() const {
  std::vector<Window*> out;
  for (const auto& w : windows_) out.push_back(w.get());
  return out;
}

Result<void> App::CreateConfiguredWindows() {
  for (const auto& record : context_.config.app.windows) {
    if (!record.create) continue;
    auto builder = WindowBuilder::FromConfig(*this, record);
    if (!builder) return builder.error();
    if (auto w = std::move(*builder).Build(); !w) return w.error();
  }
  return Ok();
}

void App::RemoveWindow(Window* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  // The backend is still inside this window's close callback, so the object outlives it.
  closed_windows_.push_back(std::move(*it));
  windows_.erase(it);
  // Freed on the next loop turn. After the last window the loop ends without one, and the run
  // frees it once the loop has returned; so the task holds only a weak handle.
  backend_->PostTask([weak = weak_from_this()] {
    if (auto app = weak.lock()) app->closed_windows_.clear();
  });
  if (windows_.empty()) backend_->Quit(0);
}

void App::DropWindows() {
  // Moved out first, so no lookup during their teardown finds a half-destroyed window.
  auto open = std::move(windows_);
  auto closed = std::move(closed_windows_);
  windows_.clear();
  closed_windows_.clear();
}

// ---- Window ----

Window::Window(App& app, std::string label, NewWindowHandler handler)
    : app_(app), label_(std::move(label)), new_window_handler_(std::move(handler)) {}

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
  if (auto* bridge = app_.TryState<Bridge>()) bridge->Handle(*this, message, page_url, reply.get());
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
  if (auto* events = app_.TryState<EventHub>()) events->ForgetWindow(label_);
  app_.RemoveWindow(this);
}

void Window::OnDocumentReplaced() {
  // The new document numbers its callbacks from 1 again: the old page's listeners would call
  // whatever the new page registers under their numbers.
  if (auto* events = app_.TryState<EventHub>()) events->ForgetWindow(label_);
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
  if (auto* bridge = app.TryState<Bridge>()) bridge->AddScripts(*options, config_.label);
  auto native = app.backend().CreateNativeWindow(config_, *options, icon, window.get());
  if (!native) return native.error();
  window->native_ = std::move(*native);
  Window* raw = window.get();
  app.windows_.push_back(std::move(window));
  return raw;
}

}  // namespace shell
