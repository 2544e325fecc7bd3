#include "shell/core/icon.h"

#include <string>

namespace shell {

Result<void> ValidateIcon(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0)
    return MakeError("invalid icon: width and height must be non-zero");
  // Divided, not multiplied: width * height * 4 can wrap even in 64 bits (2^31 x 2^31 gives 0).
  const std::size_t size = icon.rgba.size();
  if (size % 4 != 0 || (size / 4) % icon.width != 0 || (size / 4) / icon.width != icon.height)
    return MakeError("invalid icon: " + std::to_string(size) + " bytes given for " +
                     std::to_string(icon.width) + "x" + std::to_string(icon.height) + " RGBA");
  return Ok();
}

}  // namespace shell
