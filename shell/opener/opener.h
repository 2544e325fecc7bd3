// The URL opener plug-in: hands addresses to the system's default handler for them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/app.h"
#include "shell/core/result.h"

namespace shell::opener {

// Receives the outcome of one open request, on the loop's thread; runs exactly once, unless the
// application ends first.
using OpenDone = std::function<void(Result<void>)>;

// Opens URL texts outside the shell. Registered with App::Manage by OpenerPlugin.
class OpenerService {
 public:
  virtual ~OpenerService() = default;
  // Hands `url` to the system's default handler for it, or to the program `with` (a program name or
  // path, never a shell command). Does not wait for the started program; `done` may run before this
  // returns when the request fails at once.
  virtual void OpenUrl(std::string_view url, std::optional<std::string_view> with, OpenDone done) = 0;
};

// Registers the platform's OpenerService while the application is built.
class OpenerPlugin final : public Plugin {
 public:
  static constexpr std::string_view kName = "opener";
  std::string_view Name() const override { return kName; }
  Result<void> Initialize(App& app) override;
};

// The opener of the platform this build targets, reporting on `loop`'s thread; one .cpp per
// platform defines it.
std::shared_ptr<OpenerService> CreatePlatformOpener(Backend& loop);

}  // namespace shell::opener
