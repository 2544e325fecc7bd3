// Fatal errors: a message on standard error, unwinding, exit code 101.
#pragma once

#include <stdexcept>
#include <string>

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

// Writes the message and ends the process with 101 (exit handlers run).
[[noreturn]] void ExitFatal(const std::string& message);

}  // namespace shell
