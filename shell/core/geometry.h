// Logical-to-physical pixel arithmetic shared by the backends.
#pragma once

#include <cstdint>

#include "shell/core/backend.h"

namespace shell {

// A logical length in physical pixels at `scale`, rounded to nearest; negative
// or not-a-number lengths give 0.
std::uint32_t ToPhysical(double logical, double scale);

// Top-left corner that centres a window of `outer` size in the work area of
// `monitor`. A window larger than the area keeps its top-left corner inside it,
// so the title bar stays reachable.
PhysicalPosition CenterInWorkArea(const Monitor& monitor, PhysicalSize outer);

}  // namespace shell
