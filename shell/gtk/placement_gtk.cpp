#include "shell/gtk/placement_gtk.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <climits>
#include <string>

#include "shell/core/geometry.h"

// GTK sizes and places windows in logical units, the device pixels divided by the display's
// integer scale (GDK_SCALE); X and the core's rule count device pixels.

namespace shell::gtk {
namespace {

int Logical(double v) {
  if (v < 0) return 0;
  if (v > SHRT_MAX) return SHRT_MAX;  // X11 coordinates are 16-bit
  return static_cast<int>(v + 0.5);
}

// Device pixels to GTK units, rounded down: a size still fits, a position moves towards the work
// area's corner, which lies on a whole unit.
int ToUnits(std::int64_t physical, int scale) {
  const std::int64_t q = physical / scale;
  return static_cast<int>(physical % scale < 0 ? q - 1 : q);
}

// `now`: also straight to the window system. GTK passes its hints on only at its next layout, and
// a size the compositor sends before that would be held to the old minimum.
void ApplySizeLimits(GtkWindow* window, const WindowConfig& r, std::optional<double> min_width,
                     std::optional<double> min_height, bool now = false) {
  GdkGeometry geometry{};
  int mask = 0;
  if (min_width || min_height) {
    geometry.min_width = min_width ? Logical(*min_width) : 1;
    geometry.min_height = min_height ? Logical(*min_height) : 1;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (r.maxWidth || r.maxHeight) {
    geometry.max_width = r.maxWidth ? Logical(*r.maxWidth) : SHRT_MAX;
    geometry.max_height = r.maxHeight ? Logical(*r.maxHeight) : SHRT_MAX;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (!mask) return;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)); now && gdk)
    gdk_window_set_geometry_hints(gdk, &geometry, static_cast<GdkWindowHints>(mask));
}

// Places `window` on the record's monitor with a frame of `frame` device pixels; `shown` tells a
// window on screen (resized) from one not shown yet (given its default size).
void Place(GtkWindow* window, const WindowConfig& record, PhysicalSize frame, bool shown) {
  const std::vector<Monitor> monitors = AllMonitors(gtk_widget_get_display(GTK_WIDGET(window)));
  const Monitor* monitor = MonitorForWindow(record, monitors);
  if (!monitor) return;
  const Placement p = PlaceWindow(record, *monitor, frame);
  const int scale = static_cast<int>(monitor->scale_factor) > 0 ? static_cast<int>(monitor->scale_factor) : 1;
  ApplySizeLimits(window, record, p.min_width, p.min_height);
  const int width = ToUnits(p.client.width, scale), height = ToUnits(p.client.height, scale);
  if (shown) gtk_window_resize(window, width, height);
  else gtk_window_set_default_size(window, width, height);
  if (p.position) gtk_window_move(window, ToUnits(p.position->x, scale), ToUnits(p.position->y, scale));
}

// The frame the window system adds to `gdk`, in device pixels. A Wayland compositor draws its own
// and never says how large it is: room is kept for a typical one.
PhysicalSize FrameOf(GdkWindow* gdk, double monitor_scale) {
  if (GDK_IS_WAYLAND_WINDOW(gdk)) return UnseenFrame(monitor_scale);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const int scale = gdk_window_get_scale_factor(gdk);
  const int extra_width = frame.width - gdk_window_get_width(gdk);
  const int extra_height = frame.height - gdk_window_get_height(gdk);
  return {static_cast<std::uint32_t>(extra_width > 0 ? extra_width * scale : 0),
          static_cast<std::uint32_t>(extra_height > 0 ? extra_height * scale : 0)};
}

// Keeps a shown window fitted to its monitor: a change of monitor, of the monitor's scale or of
// its work area runs the placement rule again.
class Fitting {
 public:
  Fitting(GtkWindow* window, WindowConfig record) : window_(window), record_(std::move(record)) {}

  static void Start(GtkWindow* window, WindowConfig record, PhysicalSize frame) {
    auto* self = new Fitting(window, std::move(record));
    self->frame_ = frame;
    g_object_set_data_full(G_OBJECT(window), "veltarin-fitting", self, [](gpointer p) { delete static_cast<Fitting*>(p); });
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&Fitting::OnChange), self);
    g_signal_connect(window, "configure-event", G_CALLBACK(&Fitting::OnConfigure), self);
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    g_signal_connect_object(screen, "monitors-changed", G_CALLBACK(&Fitting::OnChangeSwapped), window, G_CONNECT_SWAPPED);
    GdkWindow* root = gdk_screen_get_root_window(screen);
    if (GDK_IS_X11_WINDOW(root)) {
      // An X window manager announces a new work area only on the root window's property.
      gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
      gdk_window_add_filter(root, &Fitting::OnRootEvent, self);
      self->root_ = root;  // the display's, which outlives the window
    }
    // The first placement has just been made: only the monitor is watched from now on.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)))
      self->Watch(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
  }

  ~Fitting() {
    if (idle_) g_source_remove(idle_);
    Watch(nullptr);
    if (root_) gdk_window_remove_filter(root_, &Fitting::OnRootEvent, this);
  }

 private:
  static void OnChange(GObject*, GParamSpec*, gpointer self) { static_cast<Fitting*>(self)->Schedule(); }

  static void OnChangeSwapped(gpointer window) {
    if (auto* self = static_cast<Fitting*>(g_object_get_data(G_OBJECT(window), "veltarin-fitting"))) self->Schedule();
  }

  static gboolean OnConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<Fitting*>(data);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Moved onto another monitor: its scale and work area may differ.
    if (gdk && gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) != self->monitor_) self->Schedule();
    return FALSE;
  }

  static GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Fitting*>(data);
    const auto* e = static_cast<XEvent*>(xevent);
    if (e->type == PropertyNotify &&
        e->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(gtk_widget_get_display(GTK_WIDGET(self->window_)),
                                                                   "_NET_WORKAREA"))
      self->Schedule();
    return GDK_FILTER_CONTINUE;
  }

  static void OnWorkArea(GObject*, GParamSpec*, gpointer self) { static_cast<Fitting*>(self)->Schedule(); }

  // Follows the changes of `monitor` (none: of no monitor), held until it is no longer the window's.
  void Watch(GdkMonitor* monitor) {
    if (monitor == monitor_) return;
    if (monitor_) {
      g_signal_handlers_disconnect_by_data(monitor_, this);
      g_object_unref(monitor_);
    }
    monitor_ = monitor;
    if (!monitor) return;
    g_object_ref(monitor);
    for (const char* change : {"notify::workarea", "notify::scale-factor", "notify::geometry"})
      g_signal_connect(monitor, change, G_CALLBACK(&Fitting::OnWorkArea), this);
  }

  // Fitted at once, so that the lowered minimum is in place before the compositor's new size for
  // the window is handled (GDK holds a size to the minimum it knows), and again once a burst of
  // reports (a scale change moves the monitors and configures the window) is all in.
  void Schedule() {
    Refit();
    if (idle_) return;
    idle_ = g_idle_add(
        [](gpointer data) {
          auto* self = static_cast<Fitting*>(data);
          self->idle_ = 0;
          self->Refit();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void Refit() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    if (!monitor) return;
    Watch(monitor);
    const Monitor m = ToMonitor(monitor, 0);
    const int scale = gdk_window_get_scale_factor(gdk);
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    // Measured against GDK's idea of the window's size, which lags behind a resize under way: a
    // frame that comes out empty then is the one measured before.
    PhysicalSize frame = FrameOf(gdk, m.scale_factor);
    if (!frame.width) frame.width = frame_.width;
    if (!frame.height) frame.height = frame_.height;
    frame_ = frame;
    std::optional<PhysicalPosition> at;
    if (!GDK_IS_WAYLAND_WINDOW(gdk)) {  // a Wayland client never knows where it is
      GdkRectangle extents;
      gdk_window_get_frame_extents(gdk, &extents);
      at = PhysicalPosition{extents.x * scale, extents.y * scale};
    }
    const PhysicalSize client{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    const shell::Refit r = RefitWindow(record_, m, client, at, frame);
    ApplySizeLimits(window_, record_, r.min_width, r.min_height, true);
    // The window manager sizes a maximised, full-screen or tiled window itself; the lowered
    // minimum is all it needs from us.
    constexpr int kManaged = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    if (gdk_window_get_state(gdk) & kManaged) return;
    if (r.client.width != client.width || r.client.height != client.height)
      gtk_window_resize(window_, ToUnits(r.client.width, scale), ToUnits(r.client.height, scale));
    if (r.position) gtk_window_move(window_, ToUnits(r.position->x, scale), ToUnits(r.position->y, scale));
  }

  GtkWindow* window_;
  WindowConfig record_;
  GdkMonitor* monitor_ = nullptr;
  GdkWindow* root_ = nullptr;
  PhysicalSize frame_{};
  guint idle_ = 0;
};

struct FirstMap {
  WindowConfig record;
  gulong handler = 0;
};

gboolean OnFirstMap(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Disconnecting frees `data`: take what is needed first.
  auto* pending = static_cast<FirstMap*>(data);
  WindowConfig record = std::move(pending->record);
  g_signal_handler_disconnect(widget, pending->handler);

  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  const std::vector<Monitor> monitors = AllMonitors(gtk_widget_get_display(widget));
  const Monitor* monitor = MonitorForWindow(record, monitors);
  const PhysicalSize frame = FrameOf(gdk, monitor ? monitor->scale_factor : 1);
  Place(GTK_WINDOW(widget), record, frame, true);
  Fitting::Start(GTK_WINDOW(widget), std::move(record), frame);
  return FALSE;
}

}  // namespace

Monitor ToMonitor(GdkMonitor* monitor, int index) {
  Monitor m;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(monitor, &geo);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  m.name = model ? model : "monitor-" + std::to_string(index);
  m.position = {geo.x * scale, geo.y * scale};
  m.size = {static_cast<std::uint32_t>(geo.width * scale), static_cast<std::uint32_t>(geo.height * scale)};
  m.work_position = {work.x * scale, work.y * scale};
  m.work_size = {static_cast<std::uint32_t>(work.width * scale), static_cast<std::uint32_t>(work.height * scale)};
  m.scale_factor = scale;
  return m;
}

std::vector<Monitor> AllMonitors(GdkDisplay* display) {
  std::vector<Monitor> out;
  if (!display) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    auto monitor = ToMonitor(m, i);
    if (m == primary) out.insert(out.begin(), monitor);
    else out.push_back(monitor);
  }
  return out;
}

void PlaceNewWindow(GtkWindow* window, const WindowConfig& record) {
  // No frame yet: the client area alone is fitted, then corrected once the frame is there.
  Place(window, record, {0, 0}, false);
  auto* pending = new FirstMap{record, 0};
  pending->handler = g_signal_connect_data(
      window, "map-event", G_CALLBACK(&OnFirstMap), pending,
      [](gpointer data, GClosure*) { delete static_cast<FirstMap*>(data); }, GConnectFlags{});
}

}  // namespace shell::gtk
