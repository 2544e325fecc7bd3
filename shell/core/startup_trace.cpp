/*
 * Prints timed start-up steps to standard error when the environment asks for them.
 */
#include "shell/core/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shell {

bool StartupTraceOn() {
  // Read once, at the first call; changing the variable later has no effect.
  static const bool on = [] {
    const char* value = std::getenv("VELTARIN_TRACE_STARTUP");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void TraceStartup(const char* step) {
  if (!StartupTraceOn()) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::fprintf(stderr, "veltarin-startup %s %.6f\n", step, std::chrono::duration<double>(now).count());
  std::fflush(stderr);
}

}  // namespace shell
