// Start-up steps on standard error, for the start-up benchmark: off unless VELTARIN_TRACE_STARTUP=1.
#pragma once

namespace shell {

// Writes "veltarin-startup <step> <seconds>" on the monotonic clock (the clock a benchmark that
// starts the process reads too), when tracing is on; otherwise nothing.
void TraceStartup(const char* step);

bool StartupTraceOn();

}  // namespace shell
