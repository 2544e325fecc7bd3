// Encoded images to RGBA pixels through GdkPixbuf.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/backend.h"
#include "shell/core/result.h"

namespace shell::gtk {

// Decodes whatever GdkPixbuf's loaders read (PNG, ICO, BMP, GIF, JPEG, ...) into straight RGBA
// rows; a picture over the core's size limits is refused before its pixels are allocated.
Result<DecodedImage> DecodeImageWithPixbuf(std::span<const std::uint8_t> bytes);

}  // namespace shell::gtk
