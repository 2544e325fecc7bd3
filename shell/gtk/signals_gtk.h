// The system's requests to end (SIGTERM, SIGINT, SIGHUP) take the windows' normal close path.
#pragma once

#include <functional>
#include <memory>

#include "shell/core/result.h"

namespace shell::gtk {

// Blocks the end signals in the calling thread. Threads and processes started afterwards inherit
// the block, the engine's helper processes among them: a signal to the whole process group, as at
// logout, then leaves them running until the shell has closed its views, so the network process
// still writes the profile's storage. The opener clears the mask for the programs it starts.
// Call on the main thread before any other thread starts.
void BlockEndSignals();

// Takes the end signals on the loop: no work is done at the signal itself. Most wait, blocked, for
// a signalfd; a thread that a library started before the block (the engine's libraries start some
// as they load) still takes them, which GLib's handler catches. Each signal calls `on_signal`.
// Dropping the watch stops it.
class EndSignalWatch {
 public:
  static Result<std::unique_ptr<EndSignalWatch>> Start(std::function<void()> on_signal);
  ~EndSignalWatch();
  // Reads the signals that arrived, calling `on_signal` for each; the loop calls it.
  void Drain();

 private:
  EndSignalWatch(int fd, std::function<void()> on_signal) : fd_(fd), on_signal_(std::move(on_signal)) {}

  int fd_;
  unsigned source_ = 0;
  unsigned handler_sources_[3] = {};
  std::function<void()> on_signal_;
};

}  // namespace shell::gtk
