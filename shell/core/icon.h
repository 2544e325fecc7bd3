// Raw window icons: straight RGBA, rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/result.h"

namespace shell {

struct Icon {
  std::span<const std::uint8_t> rgba;  // held by reference; static data outlives every window
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Refuses an icon whose width or height is 0 or whose byte length is not width * height * 4.
Result<void> ValidateIcon(const Icon& icon);

}  // namespace shell
