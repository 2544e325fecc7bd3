/*
 * Carries a fatal error to its end in one of two ways: Fatal throws, so that the stack unwinds,
 * while ExitFatal reports the message and ends the process where it stands. The report goes to
 * standard error first and then to the notice, so the text is out even if showing it fails.
 * SetFatalNotice has to come before the failure, and the notice it sets is used up by the first
 * showing.
 */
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

void Fatal(const std::string& message, Fault fault) { throw FatalError(message, fault); }

void WriteStderrLine(const std::string& message) {
  // Written by length, so a NUL inside the message does not cut it short.
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ExitFatal(const std::string& message, Fault fault) {
  WriteStderrLine(message);
  ShowFatalNotice(message, fault);
  // std::exit does not unwind the stack: static objects are destroyed, but locals of the callers
  // are not.
  std::exit(kFatalExitCode);
}

FaultTexts TextsForFault(Fault fault) {
  switch (fault) {
    case Fault::profile_read_only:
      return {Text::startup_profile_read_only, Text::startup_profile_read_only_advice};
    case Fault::profile_no_access:
      return {Text::startup_profile_no_access, Text::startup_profile_no_access_advice};
    case Fault::profile_not_a_folder:
      return {Text::startup_profile_not_a_folder, Text::startup_profile_not_a_folder_advice};
    case Fault::profile_of_another_user:
      return {Text::startup_profile_of_another_user, Text::startup_profile_of_another_user_advice};
    case Fault::profile_link_broken:
      return {Text::startup_profile_link_broken, Text::startup_profile_link_broken_advice};
    case Fault::disk_full: return {Text::startup_disk_full, Text::startup_disk_full_advice};
    case Fault::instance_not_answering:
      return {Text::startup_instance_not_answering, Text::startup_instance_not_answering_advice};
    // With no default label, a compiler that checks switches can point out a Fault added without
    // texts.
    case Fault::unknown: break;
  }
  return {Text::startup_unknown, Text::startup_unknown_advice};
}

void SetFatalNotice(FatalNotice notice) { g_notice = notice; }

void ShowFatalNotice(std::string_view message, Fault fault) {
  const FatalNotice notice = g_notice.exchange(nullptr);  // one notice, even if showing it fails fatally
  // Also the way out of a nested call: if the notice itself ends in ExitFatal, the second showing
  // finds null here and the process still exits.
  if (!notice) return;
  // The language the view would have had: the user's interface language.
  const auto languages = EngineLanguages(ReadUserEnvironment().ui_locales);
  const Language language = ShellLanguage(languages.empty() ? std::string_view() : std::string_view(languages.front()));
  const FaultTexts texts = TextsForFault(fault);
  // `details` is a view of the caller's message, so the notice must not keep it after returning.
  notice({.title = Tr(Text::startup_failed_title, language),
          .sentence = Tr(texts.sentence, language),
          .advice = Tr(texts.advice, language),
          .details_label = Tr(Text::startup_failed_details, language),
          .details = message,
          .close = Tr(Text::startup_failed_close, language)});
}

}  // namespace shell
