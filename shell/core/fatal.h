// Fatal errors: a message on standard error, unwinding, exit code 101.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

inline constexpr int kFatalExitCode = 101;

// Thrown to unwind the failing thread; caught at the platform's outer boundary.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fatal(const std::string& message);

// Writes `message` and a newline to standard error, unbuffered.
void WriteStderrLine(const std::string& message);

// Writes the message, shows it (see SetFatalNotice) and ends the process with 101 (exit handlers run).
[[noreturn]] void ExitFatal(const std::string& message);

// Shows a fatal error to a person, who may have started the program from a menu and would see
// no standard error: a modal message with `title`, `message` and one button `close`. Returns once
// it is dismissed, or at once when nothing can be shown.
using FatalNotice = void (*)(std::string_view title, std::string_view message, std::string_view close);

// The notice for this process, set by the program's entry before anything can fail; none shows nothing.
void SetFatalNotice(FatalNotice notice);

// Shows `message`, already written to standard error, through the notice, in the user's language.
void ShowFatalNotice(std::string_view message);

}  // namespace shell
