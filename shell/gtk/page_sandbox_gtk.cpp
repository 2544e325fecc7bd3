#include "shell/gtk/page_sandbox_gtk.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "shell/core/fatal.h"

namespace shell::gtk {
namespace {

// The engine runs these by their fixed paths, not through PATH.
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kDbusProxy[] = "/usr/bin/xdg-dbus-proxy";
constexpr std::chrono::milliseconds kProbePatience{10000};

// A run of bubblewrap started early, so that its answer is in by the time the first context
// wants it: on a busy machine a run takes tens of milliseconds.
struct Probe {
  GPid pid = 0;
  int err_fd = -1;  // its stderr
  std::optional<std::string> failed_to_start;
};

Probe& TheProbe() {
  static Probe probe;
  return probe;
}

void StartProbe(Probe& probe) {
  for (const char* tool : {kBubblewrap, kDbusProxy})
    if (!g_file_test(tool, G_FILE_TEST_IS_EXECUTABLE)) {
      probe.failed_to_start = std::string(tool) + " is not installed";
      return;
    }
  gchar* truth = g_find_program_in_path("true");
  if (!truth) {
    probe.failed_to_start = "no `true` program to try bubblewrap with";
    return;
  }
  // The namespaces the engine asks bubblewrap for, a fresh /proc and /dev as it mounts them; an
  // unprivileged user gets a user namespace as well, which is what restricted systems refuse.
  const gchar* argv[] = {kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--unshare-pid",
                         "--unshare-ipc", "--unshare-uts", "--unshare-net", "--die-with-parent", "--", truth, nullptr};
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                         G_SPAWN_CLOEXEC_PIPES),
                                nullptr, nullptr, &probe.pid, nullptr, nullptr, &probe.err_fd, &error)) {
    probe.failed_to_start = std::string("bubblewrap could not be run: ") + error->message;
    g_error_free(error);
  }
  g_free(truth);
}

// Why the sandbox cannot start here; none when it can. A page process the engine cannot wall off
// dies at once and is started again, so without this check a container, or a distribution that
// keeps unprivileged user namespaces from bubblewrap, would get a crash loop and a blank window.
std::optional<std::string> SandboxBlocker() {
  Probe& probe = TheProbe();
  if (!probe.pid && !probe.failed_to_start) StartProbe(probe);
  if (probe.failed_to_start) return probe.failed_to_start;
  // Its stderr ends when it does. One that never ends would leave the window blank: it is
  // given up on, and pages run as where it fails.
  std::string said;
  char buffer[512];
  bool ended = false;
  const gint64 give_up = g_get_monotonic_time() + kProbePatience.count() * 1000;
  for (;;) {
    pollfd readable{probe.err_fd, POLLIN, 0};
    const int left = static_cast<int>(std::max<gint64>(0, (give_up - g_get_monotonic_time()) / 1000));
    const int ready = poll(&readable, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(probe.err_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0;
      break;
    }
    if (said.size() < 4096) said.append(buffer, static_cast<std::size_t>(n));
  }
  close(probe.err_fd);
  if (!ended) kill(probe.pid, SIGKILL);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(probe.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  g_spawn_close_pid(probe.pid);
  if (!ended) return std::string("bubblewrap did not finish a trial run");
  if (waited < 0) return std::string("bubblewrap's answer was lost: ") + std::strerror(errno);
  if (g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return "bubblewrap cannot make the page process's namespaces here" + (said.empty() ? "" : " (" + said + ")");
}

}  // namespace

void StartSandboxProbe() {
  Probe& probe = TheProbe();
  if (!probe.pid && !probe.failed_to_start) StartProbe(probe);
}

bool SandboxPages(WebKitWebContext* context) {
  // One answer per process: the system's rules do not change while it runs.
  static const std::optional<std::string> blocker = SandboxBlocker();
  if (blocker) {
    static bool said = false;  // once, for all the process's contexts
    if (!std::exchange(said, true)) WriteStderrLine("pages run without the engine's sandbox: " + *blocker);
    return false;
  }
  // Nothing is added to what the engine mounts for pages: spelling, downloads, notifications and
  // the asset origin are all served by this process, and fonts the engine binds itself.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return true;
}

}  // namespace shell::gtk
