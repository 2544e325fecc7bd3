/*
 * Prepares the builder and the context inputs, builds the application context on a second thread
 * with its own stack size, then runs the shell with it on the calling thread. The second thread
 * reports through locals of Run: it fills either context or failure, and Run reads them once
 * RunOnThread has returned.
 */
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "context/context.h"
#include "embedded_assets.h"
#include "shell/core/assets.h"
#include "shell/core/fatal.h"
#include "shell/core/startup_trace.h"
#include "shell/core/thread.h"
#include "shell/opener/opener.h"
#include "src/lib/app_lib.h"
#include "veltarin/identity.h"

namespace app_lib {

namespace {
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
}

void Run() {
  shell::TraceStartup("main");
  shell::Builder builder;
  builder.AddPlugin(std::make_unique<shell::opener::OpenerPlugin>());
  builder.SetSetupHook(&Setup);

  veltarin::ContextInputs inputs;
  inputs.service_url = veltarin::identity::ServiceUrl();
  inputs.assets = std::make_unique<shell::EmbeddedAssets>(veltarin::EmbeddedAssets());
  inputs.default_window_icon = veltarin::DefaultWindowIcon();

  std::optional<shell::Context> context;
  std::string failure;
  // The lambda works on Run's locals by reference, so they must outlive it; inputs is moved from
  // and must not be used afterwards.
  auto started = shell::RunOnThread("context-builder", kContextThreadStack, [&] {
    auto built = veltarin::BuildContext(std::move(inputs));
    if (!built) {
      failure = "failed to build the application context: " + built.error().message;
      shell::WriteStderrLine(failure);
      return;
    }
    context.emplace(std::move(*built));
  });
  if (!started) shell::ExitFatal("unable to create thread with 8MiB stack: " + started.error().message);
  if (!failure.empty()) {
    // The builder and all it holds are abandoned; the process ends at once.
    const std::string last = "error while creating the generated application context";
    shell::WriteStderrLine(last);
    shell::ShowFatalNotice(failure + "\n" + last);
    std::exit(shell::kFatalExitCode);
  }
  shell::TraceStartup("context");
  // context holds a value here, since the thread sets either it or a non-empty failure.
  builder.Run(std::move(*context));
}

}  // namespace app_lib
