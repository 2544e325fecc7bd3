#include "shell/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

void Fatal(const std::string& message) { throw FatalError(message); }

void WriteStderrLine(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ExitFatal(const std::string& message) {
  WriteStderrLine(message);
  std::exit(kFatalExitCode);
}

}  // namespace shell
