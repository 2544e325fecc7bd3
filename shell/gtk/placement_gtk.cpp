#include "shell/gtk/placement_gtk.h"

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

void ApplySizeLimits(GtkWindow* window, const WindowConfig& r, const Placement& p) {
  GdkGeometry geometry{};
  int mask = 0;
  if (p.min_width || p.min_height) {
    geometry.min_width = p.min_width ? Logical(*p.min_width) : 1;
    geometry.min_height = p.min_height ? Logical(*p.min_height) : 1;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (r.maxWidth || r.maxHeight) {
    geometry.max_width = r.maxWidth ? Logical(*r.maxWidth) : SHRT_MAX;
    geometry.max_height = r.maxHeight ? Logical(*r.maxHeight) : SHRT_MAX;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

// Places `window` on the record's monitor with a frame of `frame` device pixels; `shown` tells a
// window on screen (resized) from one not shown yet (given its default size).
void Place(GtkWindow* window, const WindowConfig& record, PhysicalSize frame, bool shown) {
  const std::vector<Monitor> monitors = AllMonitors(gtk_widget_get_display(GTK_WIDGET(window)));
  const Monitor* monitor = MonitorForWindow(record, monitors);
  if (!monitor) return;
  const Placement p = PlaceWindow(record, *monitor, frame);
  const int scale = static_cast<int>(monitor->scale_factor) > 0 ? static_cast<int>(monitor->scale_factor) : 1;
  ApplySizeLimits(window, record, p);
  const int width = ToUnits(p.client.width, scale), height = ToUnits(p.client.height, scale);
  if (shown) gtk_window_resize(window, width, height);
  else gtk_window_set_default_size(window, width, height);
  if (p.position) gtk_window_move(window, ToUnits(p.position->x, scale), ToUnits(p.position->y, scale));
}

struct FirstMap {
  WindowConfig record;
  gulong handler = 0;
};

gboolean OnFirstMap(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Disconnecting frees `data`: take what is needed first.
  auto* pending = static_cast<FirstMap*>(data);
  const WindowConfig record = std::move(pending->record);
  g_signal_handler_disconnect(widget, pending->handler);

  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const int scale = gdk_window_get_scale_factor(gdk);
  const int extra_width = frame.width - gdk_window_get_width(gdk);
  const int extra_height = frame.height - gdk_window_get_height(gdk);
  const PhysicalSize border{static_cast<std::uint32_t>(extra_width > 0 ? extra_width * scale : 0),
                            static_cast<std::uint32_t>(extra_height > 0 ? extra_height * scale : 0)};
  Place(GTK_WINDOW(widget), record, border, true);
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
