#include "shell/gtk/backend_gtk.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "shell/core/engine_env.h"
#include "shell/gtk/image_gtk.h"
#include "shell/gtk/page_sandbox_gtk.h"
#include "shell/gtk/placement_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell {

std::unique_ptr<Backend> CreatePlatformBackend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {

GtkBackend::GtkBackend() = default;

// A posted task; the backend knows it until it has run, so its end can drop the ones that never did.
struct GtkBackend::Task {
  GtkBackend* owner;
  std::function<void()> run;
};

GtkBackend::~GtkBackend() {
  // Tasks posted after the loop's last turn never run: they go now, with whatever they hold.
  std::map<Task*, guint> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
  }
  for (auto [task, id] : pending) {
    task->owner = nullptr;
    g_source_remove(id);
  }
  if (loop_) g_main_loop_unref(loop_);
}

Result<void> GtkBackend::Init(AppDelegate& app) {
  app_ = &app;
  if (getpid() != static_cast<pid_t>(syscall(SYS_gettid)))
    return MakeError("the event loop must be created on the main thread");
  PrepareProcess();
  if (!gtk_init_check(nullptr, nullptr)) return MakeError("failed to initialise GTK: cannot open the display");
  NameWindowClass();
  // What the launcher gave this process, taken from the environment before GTK could read it:
  // the first window's map ends the launch's startup notification, or spends its token.
  if (instance_) {
    GdkDisplay* display = gdk_display_get_default();
    const Handover& launch = instance_->launch();
    const std::string& token = launch.activation_token.empty() ? launch.startup_id : launch.activation_token;
    if (GDK_IS_WAYLAND_DISPLAY(display) && !token.empty())
      gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    else if (GDK_IS_X11_DISPLAY(display) && !launch.startup_id.empty())
      gdk_x11_display_set_startup_notification_id(display, launch.startup_id.c_str());
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  auto watch = EndSignalWatch::Start([this] { app_->OnEndSignal(); });
  if (!watch) return watch.error();
  end_signals_ = std::move(*watch);
  return Ok();
}

void GtkBackend::NameProgram(std::string_view app_id) {
  // A Wayland compositor, and a dock through it, finds the desktop file by the window's app id,
  // which GDK takes from the program name: the desktop file's id.
  g_set_prgname(std::string(app_id).c_str());
}

void GtkBackend::NameWindowClass() {
  // X11 keeps the class it had, the executable's name with a capital, which the desktop file's
  // StartupWMClass names. GTK's start sets the class from the program name, so this comes after.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  gchar* name = g_path_get_basename(exe);
  if (name[0]) {
    name[0] = g_ascii_toupper(name[0]);
    gdk_set_program_class(name);
  }
  g_free(name);
  g_free(exe);
}

void GtkBackend::PrepareProcess() {
  if (process_prepared_) return;
  process_prepared_ = true;
  // Both before the toolkit and the bus connection, which start threads and look for the bus.
  BlockEndSignals();
  session_bus_ = SettleSessionBus();
  // Before any engine call: the engine reads these once, as it starts.
  RemoveEngineVariables();
  StartSandboxProbe();
}

Result<bool> GtkBackend::ClaimProfile(std::string_view app_id, const std::optional<std::string>& profile) {
  PrepareProcess();
  NameProgram(app_id);
  instance_ = std::make_unique<SingleInstance>(SingleInstance::Hooks{
      [this] {
        if (quitting_) return true;
        // No window yet: the shell is starting, and its window is about to show.
        const auto open = GtkNativeWindow::OpenWindows();
        return !open.empty() && std::ranges::all_of(open, [](GtkNativeWindow* w) {
          return !w->delegate() || w->delegate()->IsClosing();
        });
      },
      [](const Handover& handover) {
        for (GtkNativeWindow* w : GtkNativeWindow::OpenWindows()) w->Present(handover);
      }});
  auto claimed = instance_->Claim(app_id, profile, session_bus_);
  if (!claimed || !*claimed) instance_.reset();
  return claimed;
}

Result<std::unique_ptr<NativeWindow>> GtkBackend::CreateNativeWindow(const WindowConfig& record, const ViewOptions& options,
                                                              const Icon& icon, ViewDelegate* delegate) {
  auto window = GtkNativeWindow::Create(record, options, icon, delegate);
  if (!window) return window.error();
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

void GtkBackend::PostTask(std::function<void()> task) {
  auto* heap = new Task{this, std::move(task)};
  std::lock_guard lock(mutex_);
  pending_[heap] = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Task*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      heap,
      [](gpointer data) {
        auto* done = static_cast<Task*>(data);
        if (done->owner) {
          std::lock_guard guard(done->owner->mutex_);
          done->owner->pending_.erase(done);
        }
        delete done;
      });
}

namespace {

// One timeout source; the main loop runs on this thread, so no lock is needed.
class GSourceTimer final : public Timer {
 public:
  GSourceTimer(std::chrono::milliseconds delay, std::function<void()> task) : task_(std::move(task)) {
    const auto ms = static_cast<guint>(std::clamp<std::int64_t>(delay.count(), 0, G_MAXUINT));
    id_ = g_timeout_add(ms, &GSourceTimer::Fire, this);
  }
  ~GSourceTimer() override {
    if (id_) g_source_remove(id_);
  }

 private:
  static gboolean Fire(gpointer data) {
    auto* self = static_cast<GSourceTimer*>(data);
    self->id_ = 0;
    // The task may drop this timer: run a copy.
    auto task = self->task_;
    task();
    return G_SOURCE_REMOVE;
  }
  std::function<void()> task_;
  guint id_ = 0;
};

}  // namespace

std::unique_ptr<Timer> GtkBackend::StartTimer(std::chrono::milliseconds delay, std::function<void()> task) {
  return std::make_unique<GSourceTimer>(delay, std::move(task));
}

int GtkBackend::Run() {
  g_main_loop_run(loop_);
  return exit_code_;
}

void GtkBackend::Quit(int code) {
  exit_code_ = code;
  quitting_ = true;
  if (instance_) instance_->StopListening();
  if (loop_) g_main_loop_quit(loop_);
}

std::vector<Monitor> GtkBackend::Monitors() const { return AllMonitors(gdk_display_get_default()); }

PhysicalPosition GtkBackend::CursorPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
  return {x * scale, y * scale};
}

// GIO reads statvfs; "free" is what an unprivileged user may still write.
std::optional<DiskSpace> GtkBackend::FreeSpace(const std::string& folder) const {
  GFile* file = g_file_new_for_path(folder.c_str());
  GFileInfo* info = g_file_query_filesystem_info(
      file, G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, nullptr, nullptr);
  g_object_unref(file);
  if (!info) return std::nullopt;
  std::optional<DiskSpace> space;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE) &&
      g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE))
    space = DiskSpace{g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE),
                      g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE)};
  g_object_unref(info);
  return space;
}

Result<DecodedImage> GtkBackend::DecodeImage(std::span<const std::uint8_t> bytes) const {
  return DecodeImageWithPixbuf(bytes);
}

std::string GtkBackend::AssetOrigin(std::string_view scheme, bool https) const {
  (void)https;  // a custom scheme of its own; http or https does not apply
  return std::string(scheme) + "://localhost";
}

std::string GtkBackend::BridgePostFunction(std::string_view handler) const {
  // The handler exists in the bridge's world only (see bridge_gtk.cpp).
  return "(() => { const h = window.webkit.messageHandlers." + std::string(handler) +
         "; return h.postMessage.bind(h); })()";
}

std::string GtkBackend::BridgeListenFunction() const {
  // WebKit has no channel from the host into a world: texts arrive as scripts (window_gtk.cpp).
  return "null";
}

}  // namespace gtk
}  // namespace shell
