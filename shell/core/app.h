// The shell platform's application: builder, running application and plug-ins. The application
// owns its windows and the bridge's parts: a page's request goes window → bridge → command
// registry → handler, each found by a plain member, never by a lookup.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/backend.h"
#include "shell/core/bridge.h"
#include "shell/core/commands.h"
#include "shell/core/events.h"
#include "shell/core/resources.h"
#include "shell/core/result.h"
#include "shell/core/window.h"

namespace shell {

class App;
using AppHandle = std::shared_ptr<App>;

// Runs once when the event loop starts; an error ends the process.
using SetupHook = std::function<Result<void>(App& app)>;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // Unique name; registering a plug-in replaces an earlier one of the same name.
  virtual std::string_view Name() const = 0;
  // Called while the application is built, in registration order.
  virtual Result<void> Initialize(App& app) = 0;
};

// Collects what the application contributes before the event loop exists.
class Builder {
 public:
  // Draws the per-process bridge key from the system's random source.
  Builder();
  Builder& AddPlugin(std::unique_ptr<Plugin> plugin);
  Builder& SetSetupHook(SetupHook hook);
  const std::string& bridge_key() const { return bridge_key_; }
  // Builds the application around `context`, runs the event loop and ends the process with its code.
  [[noreturn]] void Run(Context context);
  // Like Run, but with the given backend and returning the exit code instead of exiting.
  int RunForTesting(Context context, std::unique_ptr<Backend> backend);

 private:
  int BuildAndRun(Context context, std::unique_ptr<Backend> backend);

  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  std::string bridge_key_;
};

class App final : public AppDelegate, public std::enable_shared_from_this<App> {
 public:
  App(Context context, std::unique_ptr<Backend> backend, std::string bridge_key);
  ~App() override;

  const Context& context() const { return context_; }
  const AppConfig& config() const { return context_.config; }
  const PackageInfo& package() const { return context_.package; }
  const acl::Policy& policy() const { return context_.policy; }
  const std::string& bridge_key() const { return bridge_key_; }
  Backend& backend() { return *backend_; }
  const Backend& backend() const { return *backend_; }

  // What pages reach: the bridge, the command groups it dispatches to (the built-in ones from the
  // start), the event hub and the host objects pages hold by number.
  Bridge& bridge() { return bridge_; }
  CommandRegistry& commands() { return commands_; }
  const CommandRegistry& commands() const { return commands_; }
  EventHub& events() { return events_; }
  ResourceTable& resources() { return resources_; }

  // A new shared handle to this application.
  AppHandle handle() { return shared_from_this(); }

  // Registers a plug-in's service by its type; a later one replaces an earlier one.
  template <class T>
  void Manage(std::shared_ptr<T> service) {
    services_[std::type_index(typeid(T))] = std::move(service);
  }
  // The registered service of type T, or null.
  template <class T>
  T* TryState() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  Window* GetWindow(std::string_view label) const;
  std::vector<Window*> Windows() const;

  // Creates the windows whose record says `create`.
  Result<void> CreateConfiguredWindows();

  // Every open window closes without asking; with none open (still starting), the loop ends with 0.
  void OnEndSignal() override;

 private:
  friend class Builder;
  friend class WindowBuilder;
  friend class Window;
  // Called from the window's own close callback: moves it aside, to be freed on the next loop turn.
  void RemoveWindow(Window* window);
  // Frees every window, open or closed, and with them the handlers' handles on this application.
  void DropWindows();

  Context context_;
  std::unique_ptr<Backend> backend_;
  std::string bridge_key_;
  CommandRegistry commands_;
  ResourceTable resources_;
  EventHub events_;
  Bridge bridge_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Window>> closed_windows_;
};

}  // namespace shell
