#include "shell/core/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {
namespace {

// A logical coordinate in physical pixels; coordinates may be negative, left of or above the primary monitor.
std::int32_t ToPhysicalCoordinate(double logical, double scale) {
  const double physical = std::round(logical * scale);
  if (!(physical == physical)) return 0;  // NaN
  constexpr double low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(physical, low, high));
}

bool Contains(PhysicalPosition origin, PhysicalSize size, PhysicalPosition p) {
  const std::int64_t dx = std::int64_t{p.x} - origin.x, dy = std::int64_t{p.y} - origin.y;
  return dx >= 0 && dy >= 0 && dx < size.width && dy < size.height;
}

// One axis of the client area: the logical `length` within the record's limits, in physical
// pixels, no larger than `room`; and the minimum, lowered to `room` when it does not fit.
struct Axis {
  std::uint32_t length;
  std::optional<double> min;
};
Axis FitAxis(double length, std::optional<double> min, std::optional<double> max, std::uint32_t room,
             double scale) {
  if (min && length < *min) length = *min;
  if (max && length > *max) length = *max;
  if (min && ToPhysical(*min, scale) > room) min = room / scale;
  return {std::min(ToPhysical(length, scale), room), min};
}

}  // namespace

std::uint32_t ToPhysical(double logical, double scale) {
  const double physical = std::round(logical * scale);
  if (!(physical > 0)) return 0;  // also catches NaN
  return physical >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(physical);
}

PhysicalPosition CenterInWorkArea(const Monitor& monitor, PhysicalSize outer) {
  auto axis = [](std::int32_t start, std::uint32_t area, std::uint32_t size) {
    const std::int64_t free = static_cast<std::int64_t>(area) - static_cast<std::int64_t>(size);
    return static_cast<std::int32_t>(start + std::max<std::int64_t>(free / 2, 0));
  };
  return {axis(monitor.work_position.x, monitor.work_size.width, outer.width),
          axis(monitor.work_position.y, monitor.work_size.height, outer.height)};
}

const Monitor* MonitorForWindow(const WindowConfig& record, std::span<const Monitor> monitors) {
  if (monitors.empty()) return nullptr;
  if (record.x && record.y) {
    for (const Monitor& m : monitors) {
      const PhysicalPosition p{ToPhysicalCoordinate(*record.x, m.scale_factor),
                               ToPhysicalCoordinate(*record.y, m.scale_factor)};
      if (Contains(m.position, m.size, p)) return &m;
    }
  }
  return &monitors.front();
}

Placement PlaceWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize frame) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1;
  // Even a frame that leaves no room keeps a client area of one pixel.
  auto room = [](std::uint32_t area, std::uint32_t taken) { return area > taken ? area - taken : 1u; };
  const Axis width = FitAxis(record.width, record.minWidth, record.maxWidth,
                             room(monitor.work_size.width, frame.width), scale);
  const Axis height = FitAxis(record.height, record.minHeight, record.maxHeight,
                              room(monitor.work_size.height, frame.height), scale);

  Placement placement{{width.length, height.length}, std::nullopt, width.min, height.min};
  if (record.x && record.y)
    placement.position = PhysicalPosition{ToPhysicalCoordinate(*record.x, scale), ToPhysicalCoordinate(*record.y, scale)};
  if (record.center)
    placement.position = CenterInWorkArea(monitor, {width.length + frame.width, height.length + frame.height});
  return placement;
}

}  // namespace shell
