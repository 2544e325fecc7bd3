// Encoded images to RGBA pixels through the Windows Imaging Component.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/backend.h"
#include "shell/core/result.h"

namespace shell::win32 {

// Decodes the first frame of a PNG, ICO, BMP, GIF, JPEG or what else WIC reads into straight
// (not premultiplied) RGBA rows. Needs COM on the calling thread; every failure is an error.
Result<DecodedImage> DecodeImageWithWic(std::span<const std::uint8_t> bytes);

}  // namespace shell::win32
