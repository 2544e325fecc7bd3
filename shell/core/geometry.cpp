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

// Room for the client area in a work area of `area` pixels when the frame takes `taken`. Even a
// frame that leaves no room keeps a client area of one pixel.
std::uint32_t Room(std::uint32_t area, std::uint32_t taken) { return area > taken ? area - taken : 1u; }

// The record's minimum in logical pixels, lowered to what `room` physical pixels hold.
std::optional<double> FitMin(std::optional<double> min, std::uint32_t room, double scale) {
  if (min && ToPhysical(*min, scale) > room) return room / scale;
  return min;
}

// One axis of the client area: the logical `length` within the record's limits, in physical
// pixels, no larger than `room`; and the minimum, lowered to `min_room` when it does not fit.
struct Axis {
  std::uint32_t length;
  std::optional<double> min;
};
Axis FitAxis(double length, std::optional<double> min, std::optional<double> max, std::uint32_t room,
             std::uint32_t min_room, double scale) {
  if (min && length < *min) length = *min;
  if (max && length > *max) length = *max;
  return {std::min(ToPhysical(length, scale), room), FitMin(min, std::min(room, min_room), scale)};
}

double ScaleOf(const Monitor& monitor) { return monitor.scale_factor > 0 ? monitor.scale_factor : 1; }

// A window manager tiles a window to half the work area's width; a minimum wider than that
// would keep the window from its tile and push it over the other half.
std::uint32_t HalfTileRoom(const Monitor& monitor, PhysicalSize frame) {
  return Room(monitor.work_size.width / 2, frame.width);
}

std::int32_t FitStart(std::int32_t start, std::uint32_t outer, std::int32_t area_start, std::uint32_t area) {
  const std::int64_t last = std::int64_t{area_start} + area - outer;
  return static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(start, last), area_start));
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

PhysicalSize UnseenFrame(double scale) {
  return {ToPhysical(kUnseenFrame.width, scale), ToPhysical(kUnseenFrame.height, scale)};
}

Placement PlaceWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize frame) {
  const double scale = ScaleOf(monitor);
  const std::uint32_t room_height = Room(monitor.work_size.height, frame.height);
  const Axis width = FitAxis(record.width, record.minWidth, record.maxWidth,
                             Room(monitor.work_size.width, frame.width), HalfTileRoom(monitor, frame), scale);
  const Axis height = FitAxis(record.height, record.minHeight, record.maxHeight, room_height, room_height, scale);

  Placement placement{{width.length, height.length}, std::nullopt, width.min, height.min};
  if (record.x && record.y)
    placement.position = PhysicalPosition{ToPhysicalCoordinate(*record.x, scale), ToPhysicalCoordinate(*record.y, scale)};
  if (record.center)
    placement.position = CenterInWorkArea(monitor, {width.length + frame.width, height.length + frame.height});
  return placement;
}

Refit RefitWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize client,
                  std::optional<PhysicalPosition> frame_position, PhysicalSize frame) {
  const double scale = ScaleOf(monitor);
  const std::uint32_t room_width = Room(monitor.work_size.width, frame.width);
  const std::uint32_t room_height = Room(monitor.work_size.height, frame.height);
  Refit refit;
  refit.min_width = FitMin(record.minWidth, std::min(room_width, HalfTileRoom(monitor, frame)), scale);
  refit.min_height = FitMin(record.minHeight, room_height, scale);
  // The person's own size stays as long as it fits and keeps the (lowered) minimum.
  auto axis = [scale](std::uint32_t length, std::optional<double> min, std::uint32_t room) {
    if (min) length = std::max(length, ToPhysical(*min, scale));
    return std::min(length, room);
  };
  refit.client = {axis(client.width, refit.min_width, room_width), axis(client.height, refit.min_height, room_height)};
  if (frame_position) {
    const PhysicalSize outer{refit.client.width + frame.width, refit.client.height + frame.height};
    const PhysicalPosition fitted{
        FitStart(frame_position->x, outer.width, monitor.work_position.x, monitor.work_size.width),
        FitStart(frame_position->y, outer.height, monitor.work_position.y, monitor.work_size.height)};
    if (fitted.x != frame_position->x || fitted.y != frame_position->y) refit.position = fitted;
  }
  return refit;
}

}  // namespace shell
