#include "shell/core/icon.h"

namespace shell {

Result<void> ValidateIcon(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0)
    return MakeError("invalid icon: width and height must be non-zero");
  const auto expected = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.rgba.size() != expected)
    return MakeError("invalid icon: " + std::to_string(icon.rgba.size()) + " bytes given, " +
                     std::to_string(expected) + " expected for " + std::to_string(icon.width) + "x" +
                     std::to_string(icon.height) + " RGBA");
  return Ok();
}

}  // namespace shell
