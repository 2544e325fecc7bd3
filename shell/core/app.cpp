#include "shell/core/app.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "shell/core/commands/groups.h"
#include "shell/core/fatal.h"
#include "shell/core/os.h"
#include "shell/core/startup_trace.h"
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
void HoldFatal(Backend& backend, std::optional<FatalError>& held, Fn&& fn) {
  try {
    fn();
  } catch (const FatalError& e) {
    held = e;
    backend.Quit(kFatalExitCode);
  } catch (const std::exception& e) {
    held = FatalError(e.what());
    backend.Quit(kFatalExitCode);
  }
}

}  // namespace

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
  } catch (const FatalError& e) {
    ExitFatal(e.what(), e.fault());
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
  auto fail_run = [](const Error& e) { Fatal("error while running the application: " + e.message, e.fault); };

  if (fixed_runtime) {
    // Points the engine's loader at the runtime shipped beside the executable.
    if (auto folder = ResourceFolder())
      SetEnvVar("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", lexical_path::Join(*folder, fixed_runtime_path, NativePathStyle()));
  }
  // A later launch on a profile in use hands over to the running instance and ends here, before it
  // starts the toolkit, makes a window or touches the profile.
  if (auto claim = ProfileToClaim(app->config(), ReadUserEnvironment())) {
    auto claimed = app->backend().ClaimProfile(app->config().identifier, claim->folder);
    if (!claimed) fail_run(claimed.error());
    if (!*claimed) return 0;
    TraceStartup("profile-claimed");
  }
  if (auto r = app->backend().Init(*app); !r) fail_run(r.error());
  TraceStartup("toolkit");
  for (auto& plugin : plugins_)
    if (auto r = plugin->Initialize(*app); !r) fail_run(r.error());

  std::optional<FatalError> held;
  Backend& loop = app->backend();
  loop.PostTask([&] {
    HoldFatal(loop, held, [&] {
      TraceStartup("loop");
      if (auto r = app->CreateConfiguredWindows(); !r)
        Fatal("error while creating windows: " + r.error().message, r.error().fault);
      if (app->context().assets) app->context().assets->Setup(*app);
      if (setup_) {
        if (auto r = setup_(*app); !r)
          Fatal("Failed to setup app: error encountered during setup hook: " + r.error().message, r.error().fault);
      }
    });
  });
  const int code = loop.Run();
  // A window's new-window handler holds a handle on the application, so the application
  // cannot end while a window lives: the windows go first, whether closed or still open.
  app->DropWindows();
  if (held) throw *held;
  return code;
}

// ---- App ----

App::App(Context context, std::unique_ptr<Backend> backend, std::string bridge_key)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      bridge_key_(std::move(bridge_key)),
      events_([this](std::string_view label) -> NativeWindow* {
        Window* window = GetWindow(label);
        return window ? &window->native() : nullptr;
      }),
      bridge_(*this, *backend_, commands_, context_.policy, bridge_key_, context_.config.app.security.pattern) {
  commands::AddBuiltinGroups(commands_);
}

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

void App::OnEndSignal() {
  if (windows_.empty()) return backend_->Quit(0);
  // Each close may end its window, and the list with it, at once.
  for (Window* window : Windows())
    if (Window* still = GetWindow(window->label())) still->OnCloseRequested(CloseRequest::end_signal);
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

}  // namespace shell
