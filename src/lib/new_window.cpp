#include <string>

#include "shell/core/fatal.h"
#include "shell/core/link_policy.h"
#include "shell/core/logging.h"
#include "shell/opener/opener.h"
#include "src/lib/app_lib.h"

namespace app_lib {
namespace {

// Offered to the logging facade; the message is built only when errors are admitted.
void LogOpenFailure(const std::string& url, const std::string& error) {
  shell::log::Error("app_lib", "app_lib", __FILE__, __LINE__,
                    [&] { return "не удалось открыть " + url + " во внешнем браузере: " + error; });
}

}  // namespace

shell::NewWindowHandler MakeNewWindowHandler(shell::AppHandle app) {
  return [app = std::move(app)](const shell::Url& url, const shell::NewWindowFeatures&) {
    auto* opener = app->TryState<shell::opener::OpenerService>();
    if (!opener)
      shell::Fatal("state not managed: the URL opener plug-in's `OpenerService` is not registered");
    std::string text = url.Serialize();
    if (auto allowed = shell::CheckExternalOpen(url); !allowed) {
      LogOpenFailure(text, allowed.error().message);
    } else {
      opener->OpenUrl(text, std::nullopt, [text](shell::Result<void> opened) {
        if (!opened) LogOpenFailure(text, opened.error().message);
      });
    }
    // The shell never opens a second window, whatever happened above.
    return shell::NewWindowResponse::deny;
  };
}

}  // namespace app_lib
