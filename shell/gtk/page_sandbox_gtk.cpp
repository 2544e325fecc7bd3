#include "shell/gtk/page_sandbox_gtk.h"

#include <cstdio>
#include <optional>
#include <string>

namespace shell::gtk {
namespace {

// The engine runs these by their fixed paths, not through PATH.
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kDbusProxy[] = "/usr/bin/xdg-dbus-proxy";

// Why the sandbox cannot start here; none when it can. A page process the engine cannot wall off
// dies at once and is started again, so without this check a container, or a distribution that
// keeps unprivileged user namespaces from bubblewrap, would get a crash loop and a blank window.
std::optional<std::string> SandboxBlocker() {
  for (const char* tool : {kBubblewrap, kDbusProxy})
    if (!g_file_test(tool, G_FILE_TEST_IS_EXECUTABLE)) return std::string(tool) + " is not installed";
  gchar* truth = g_find_program_in_path("true");
  if (!truth) return std::string("no `true` program to try bubblewrap with");
  // The namespaces the engine asks bubblewrap for, a fresh /proc and /dev as it mounts them; an
  // unprivileged user gets a user namespace as well, which is what restricted systems refuse.
  const gchar* argv[] = {kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--unshare-pid",
                         "--unshare-ipc", "--unshare-uts", "--unshare-net", "--die-with-parent", "--", truth, nullptr};
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                nullptr, nullptr, &err, &status, &error);
  g_free(truth);
  std::optional<std::string> blocker;
  if (!ran) {
    blocker = std::string("bubblewrap could not be run: ") + error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    std::string said = err ? err : "";
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    blocker = "bubblewrap cannot make the page process's namespaces here" + (said.empty() ? "" : " (" + said + ")");
  }
  g_free(err);
  return blocker;
}

}  // namespace

bool SandboxPages(WebKitWebContext* context) {
  // One answer per process: the system's rules do not change while it runs.
  static const std::optional<std::string> blocker = SandboxBlocker();
  if (blocker) {
    static bool said = false;
    if (!said)
      std::fprintf(stderr, "veltarin: pages run without the engine's sandbox: %s\n", blocker->c_str());
    said = true;
    return false;
  }
  // Nothing is added to what the engine mounts for pages: spelling, downloads, notifications and
  // the asset origin are all served by this process, and fonts the engine binds itself.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return true;
}

}  // namespace shell::gtk
