// Linux: GIO finds the default handler through the XDG desktop entries and launches it
// asynchronously, so the loop never waits for the handler to start.
#include <gdk/gdk.h>
#include <gio/gio.h>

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

// Startup notification and the display for the started program, when there is a display.
GAppLaunchContext* NewLaunchContext() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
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
        if (context) g_object_unref(context);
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
        if (context) g_object_unref(context);
        pending->done(Finish(FALSE, error));
        return;
      }
      GList uris{const_cast<gchar*>(uri.c_str()), nullptr, nullptr};
      g_app_info_launch_uris_async(info, &uris, context, nullptr, &ProgramLaunched, pending.release());
      g_object_unref(info);
    }
    if (context) g_object_unref(context);
  }
};

}  // namespace

// GIO reports on the thread's default main context, which is the loop's.
std::shared_ptr<OpenerService> CreatePlatformOpener(Backend&) { return std::make_shared<GioOpener>(); }

}  // namespace shell::opener
