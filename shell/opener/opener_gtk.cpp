// Linux: GIO finds the default handler through the XDG desktop entries and launches it
// asynchronously, so the loop never waits for the handler to start.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <signal.h>

#include <optional>

#include "shell/opener/opener.h"

namespace shell::opener {
namespace {

struct Pending {
  OpenDone done;
};

Result<void> Finish(gboolean ok, GError* error) {
  if (ok) return Ok();
  std::string message = error ? error->message : "the system could not open the address";
  if (error) g_error_free(error);
  return MakeError(std::move(message));
}

void DefaultLaunched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
  pending->done(Finish(ok, error));
}

void ProgramLaunched(GObject* info, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_uris_finish(G_APP_INFO(info), result, &error);
  pending->done(Finish(ok, error));
}

// The shell keeps its end signals blocked, and a spawned program inherits the mask (GIO clears
// it not): the browser would then ignore SIGTERM and Ctrl+C. The spawning thread's mask is
// cleared for the spawn alone; a signal in between reaches the shell's handler all the same.
thread_local std::optional<sigset_t> t_mask_before_launch;

void OnLaunchStarted(GAppLaunchContext*, GAppInfo*, GVariant*, gpointer) {
  sigset_t none, before;
  sigemptyset(&none);
  if (!t_mask_before_launch && pthread_sigmask(SIG_SETMASK, &none, &before) == 0) t_mask_before_launch = before;
}

// Both "launched" and "launch-failed" follow "launch-started", on the same thread.
void OnLaunchEnded(GAppLaunchContext*) {
  if (!t_mask_before_launch) return;
  pthread_sigmask(SIG_SETMASK, &*t_mask_before_launch, nullptr);
  t_mask_before_launch.reset();
}

// Startup notification and the display for the started program, when there is a display.
GAppLaunchContext* NewLaunchContext() {
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
  g_signal_connect(context, "launch-started", G_CALLBACK(&OnLaunchStarted), nullptr);
  g_signal_connect(context, "launched", G_CALLBACK(&OnLaunchEnded), nullptr);
  g_signal_connect(context, "launch-failed", G_CALLBACK(&OnLaunchEnded), nullptr);
  return context;
}

class GioOpener final : public OpenerService {
 public:
  void OpenUrl(std::string_view url, std::optional<std::string_view> with, OpenDone done) override {
    const std::string uri(url);
    auto pending = std::make_unique<Pending>(Pending{std::move(done)});
    GAppLaunchContext* context = NewLaunchContext();
    if (!with) {
      g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, &DefaultLaunched, pending.release());
    } else {
      // GIO starts programs through a helper, so a missing one would still count as started.
      const std::string program(*with);
      gchar* found = g_find_program_in_path(program.c_str());
      if (!found) {
        g_object_unref(context);
        pending->done(MakeError("program `" + program + "` not found or not executable"));
        return;
      }
      // Quoted as one word: GIO splits the command line itself and starts no shell, and the
      // address is passed as the program's single argument.
      gchar* quoted = g_shell_quote(found);
      g_free(found);
      GError* error = nullptr;
      GAppInfo* info = g_app_info_create_from_commandline(quoted, nullptr, G_APP_INFO_CREATE_SUPPORTS_URIS, &error);
      g_free(quoted);
      if (!info) {
        g_object_unref(context);
        pending->done(Finish(FALSE, error));
        return;
      }
      GList uris{const_cast<gchar*>(uri.c_str()), nullptr, nullptr};
      g_app_info_launch_uris_async(info, &uris, context, nullptr, &ProgramLaunched, pending.release());
      g_object_unref(info);
    }
    g_object_unref(context);
  }
};

}  // namespace

// GIO reports on the thread's default main context, which is the loop's.
std::shared_ptr<OpenerService> CreatePlatformOpener(Backend&) { return std::make_shared<GioOpener>(); }

}  // namespace shell::opener
