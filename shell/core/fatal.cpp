#include "shell/core/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "shell/core/engine_env.h"
#include "shell/core/os.h"
#include "shell/core/texts.h"

namespace shell {
namespace {

std::atomic<FatalNotice> g_notice{nullptr};

}  // namespace

void Fatal(const std::string& message) { throw FatalError(message); }

void WriteStderrLine(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ExitFatal(const std::string& message) {
  WriteStderrLine(message);
  ShowFatalNotice(message);
  std::exit(kFatalExitCode);
}

void SetFatalNotice(FatalNotice notice) { g_notice = notice; }

void ShowFatalNotice(std::string_view message) {
  const FatalNotice notice = g_notice.exchange(nullptr);  // one notice, even if showing it fails fatally
  if (!notice) return;
  // The language the view would have had: the user's interface language.
  const auto languages = EngineLanguages(ReadUserEnvironment().ui_locales);
  const Language language = ShellLanguage(languages.empty() ? std::string_view() : std::string_view(languages.front()));
  notice(Tr(Text::startup_failed_title, language), message, Tr(Text::startup_failed_close, language));
}

}  // namespace shell
