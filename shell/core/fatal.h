// Fatal errors: a message on standard error, unwinding, exit code 101.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

enum class Text;  // shell/core/texts.h

inline constexpr int kFatalExitCode = 101;

// Thrown to unwind the failing thread; caught at the platform's outer boundary.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message, Fault fault = Fault::unknown)
      : std::runtime_error(message), fault_(fault) {}
  Fault fault() const { return fault_; }

 private:
  Fault fault_;
};

[[noreturn]] void Fatal(const std::string& message, Fault fault = Fault::unknown);

// Writes `message` and a newline to standard error, unbuffered.
void WriteStderrLine(const std::string& message);

// Writes the message, shows it (see SetFatalNotice) and ends the process with 101 (exit handlers run).
[[noreturn]] void ExitFatal(const std::string& message, Fault fault = Fault::unknown);

// What a person is told about a fault: what went wrong, in one plain sentence, and what to do.
struct FaultTexts {
  Text sentence, advice;
};
FaultTexts TextsForFault(Fault fault);

// What a fatal notice shows, in the user's language.
struct FatalNoticeTexts {
  std::string_view title;          // the program could not start
  std::string_view sentence;       // what went wrong
  std::string_view advice;         // what to do about it
  std::string_view details_label;  // shows the details, which are hidden at first
  std::string_view details;        // the technical message, as written to standard error
  std::string_view close;          // the one button
};

// Shows a fatal error to a person, who may have started the program from a menu and would see
// no standard error: a modal message with one button. Returns once it is dismissed, or at once
// when nothing can be shown.
using FatalNotice = void (*)(const FatalNoticeTexts& texts);

// The notice for this process, set by the program's entry before anything can fail; none shows nothing.
void SetFatalNotice(FatalNotice notice);

// Shows `message`, already written to standard error, through the notice, in the user's language.
void ShowFatalNotice(std::string_view message, Fault fault = Fault::unknown);

}  // namespace shell
