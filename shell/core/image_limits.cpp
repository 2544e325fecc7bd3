/*
 * Judges an image by its dimensions alone, refusing empty ones, overlong sides and too many RGBA
 * bytes; a value equal to its limit passes. The sides must be tested before the product, since
 * 2^32 x 2^32 would wrap to 0 in 64 bits and pass.
 */
#include "shell/core/image_limits.h"

#include <string>

namespace shell {

Result<void> CheckImageSize(std::uint64_t width, std::uint64_t height) {
  const std::string prefix = "failed to decode the image: ";
  if (width == 0 || height == 0) return MakeError(prefix + "it has no pixels");
  const std::string size = std::to_string(width) + " × " + std::to_string(height) + " pixels";
  if (width > kMaxImageSide || height > kMaxImageSide)
    return MakeError(prefix + "it is " + size + ", more than " + std::to_string(kMaxImageSide) + " on a side");
  // Both sides are at most 16 bits here, so the product cannot overflow.
  if (width * height * 4 > kMaxImageBytes)
    return MakeError(prefix + "it is " + size + ", more than " + std::to_string(kMaxImageBytes) +
                     " bytes as RGBA");
  return Ok();
}

}  // namespace shell
