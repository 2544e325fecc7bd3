#include "shell/core/geometry.h"

#include <algorithm>
#include <cmath>

namespace shell {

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

}  // namespace shell
