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

// Where the window system draws the frame and does not tell the program its size (a Wayland
// compositor's title bar), this much is kept free for it, in logical pixels: a title bar and
// thin borders as the common compositors draw them.
inline constexpr struct {
  double width, height;
} kUnseenFrame{8, 40};
// kUnseenFrame in physical pixels at `scale`.
PhysicalSize UnseenFrame(double scale);

// Places a window of `record` on `monitor`, whose frame adds `frame` to the client area. The
// logical size, held within the record's limits, is turned into physical pixels and clamped
// to the work area: the minimum yields only to a smaller work area, which the window then
// fills, and its width to half the work area, so that the window can be tiled beside another.
// Then the record's position applies (x and y together), then centring in the work area.
Placement PlaceWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize frame);

// What becomes of a window on screen when its monitor, the monitor's scale or its work area
// changes, in physical pixels.
struct Refit {
  PhysicalSize client;                        // the client area; the current one when it fits
  std::optional<PhysicalPosition> position;   // the frame's new top-left corner; none: it stays
  std::optional<double> min_width, min_height;  // as in Placement
};

// Fits a window of `record` whose client area is `client` and whose frame (adding `frame`) sits
// at `frame_position` (none: the window system does not say) to `monitor`, by the rule of
// PlaceWindow: the minimum yields to the work area less the frame and to half its width; the
// client area shrinks to the room left and grows to the minimum; a frame that leaves the work
// area moves back into it, its top-left corner first.
Refit RefitWindow(const WindowConfig& record, const Monitor& monitor, PhysicalSize client,
                  std::optional<PhysicalPosition> frame_position, PhysicalSize frame);

}  // namespace shell
