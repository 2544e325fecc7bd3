// Logical-to-physical pixel arithmetic and the placement of new windows, shared by the backends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/core/backend.h"

namespace shell {

// A logical length in physical pixels at `scale`, rounded to nearest; negative
// or not-a-number lengths give 0.
std::uint32_t ToPhysical(double logical, double scale);

// Top-left corner that centres a window of `outer` size in the work area of
// `monitor`. A window larger than the area keeps its top-left corner inside it,
// so the title bar stays reachable.
PhysicalPosition CenterInWorkArea(const Monitor& monitor, PhysicalSize outer);

// Where a new window goes and how large it is, in physical pixels unless named otherwise.
struct Placement {
  PhysicalSize client;                        // the client area
  std::optional<PhysicalPosition> position;   // the frame's top-left corner; none: the system's choice
  // The record's minimum client size in logical pixels, lowered to what the work area holds.
  std::optional<double> min_width, min_height;
};

// The monitor a window of `record` opens on: the first whose area holds the record's position
// (x and y together, each monitor at its own scale), else the primary one, which `monitors`
// lists first; null without monitors.
const Monitor* MonitorForWindow(const WindowConfig& record, std::span<const Monitor> monitors);

// Places a window of `record` on `monitor`, whose frame adds `frame` to the client area. The
// logical size, held within the record's limits, is turned into physical pixels and clamped
// to the work area: the minimum yields only to a smaller work area, which the window then
// fills. Then the record's position applies (x and y together), then centring in the work area.
Placement PlaceWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize frame);

}  // namespace shell
