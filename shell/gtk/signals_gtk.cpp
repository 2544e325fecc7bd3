/*
 * Brings the end signals to one callback on GLib's default main loop by two routes, a signalfd and
 * GLib's own signal sources. BlockEndSignals has to come first, because a signalfd yields only
 * signals that are blocked from normal delivery.
 */
#include "shell/gtk/signals_gtk.h"

#include <glib-unix.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

namespace shell::gtk {
namespace {

// Start fills `handler_sources_` by this array's index, so a fourth signal here needs a larger
// array there.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signum : kEndSignals) sigaddset(&set, signum);
  return set;
}

}  // namespace

void BlockEndSignals() {
  const sigset_t set = EndSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Result<std::unique_ptr<EndSignalWatch>> EndSignalWatch::Start(std::function<void()> on_signal) {
  const sigset_t set = EndSignals();
  // Non-blocking, so that Drain's last read fails when nothing is pending instead of stalling the
  // loop.
  const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return MakeError(std::string("cannot watch for end signals: ") + std::strerror(errno));
  std::unique_ptr<EndSignalWatch> watch(new EndSignalWatch(fd, std::move(on_signal)));
  // The sources keep the watch's plain address, which stays the same when the unique_ptr is moved
  // to the caller.
  watch->source_ = g_unix_fd_add(
      fd, G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<EndSignalWatch*>(self)->Drain();
        return G_SOURCE_CONTINUE;
      },
      watch.get());
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    watch->handler_sources_[i] = g_unix_signal_add(
        kEndSignals[i],
        [](gpointer self) -> gboolean {
          static_cast<EndSignalWatch*>(self)->on_signal_();
          return G_SOURCE_CONTINUE;
        },
        watch.get());
  return watch;
}

// The sources go before the descriptor is closed, so the loop is not left polling a closed one.
EndSignalWatch::~EndSignalWatch() {
  if (source_) g_source_remove(source_);
  for (unsigned id : handler_sources_)
    if (id) g_source_remove(id);
  close(fd_);
}

void EndSignalWatch::Drain() {
  signalfd_siginfo info;
  // Each signal counts: a second one during the close closes at once. The callback may end the
  // loop, never this watch, which the backend owns past the loop's end.
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) on_signal_();
}

}  // namespace shell::gtk
