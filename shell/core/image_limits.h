// How large a picture the shell decodes. Decoders learn the size from the header and ask here
// before they allocate pixels, so a small file that declares a huge picture costs nothing.
#pragma once

#include <cstdint>

#include "shell/core/result.h"

namespace shell {

// Pixels per side; also the largest side a page may give for pixels of its own.
inline constexpr std::uint32_t kMaxImageSide = 65535;
// Bytes of the decoded picture as straight RGBA: 8192 × 8192 pixels.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{256} << 20;

// Fails with the text the page gets when a picture of `width` × `height` has no pixels, a side
// over kMaxImageSide, or more than kMaxImageBytes of RGBA.
Result<void> CheckImageSize(std::uint64_t width, std::uint64_t height);

}  // namespace shell
