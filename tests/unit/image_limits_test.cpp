/*
 * Feeds bare widths and heights to CheckImageSize and compares the verdict, and the wording of
 * each refusal, with a table; no picture is involved.
 */
#include "shell/core/image_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sides may reach 65535 and the pixels 268435456 bytes, at 4 bytes each. 8192 × 8192 × 4 meets the
// byte limit exactly and one more row adds 32768 bytes, while 65535 × 65535 passes the side limit
// and fails on bytes.
TEST(ImageLimits, SidesAndBytesAreCheckedTogether) {
  struct Case {
    std::uint64_t width, height;
    const char* refusal;  // a part of the error text; null when the size fits
  } const cases[] = {
      {1, 1, nullptr},
      {65535, 1, nullptr},
      {1, 65535, nullptr},
      {8192, 8192, nullptr},  // exactly the byte limit
      {0, 10, "it has no pixels"},
      {10, 0, "it has no pixels"},
      {65536, 1, "it is 65536 × 1 pixels, more than 65535 on a side"},
      {1, 65536, "it is 1 × 65536 pixels, more than 65535 on a side"},
      {100000, 100000, "more than 65535 on a side"},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 40, "more than 65535 on a side"},  // no overflow
      {8192, 8193, "it is 8192 × 8193 pixels, more than 268435456 bytes as RGBA"},
      {65535, 65535, "more than 268435456 bytes as RGBA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " × " + std::to_string(c.height));
    const auto fits = shell::CheckImageSize(c.width, c.height);
    if (!c.refusal) {
      EXPECT_TRUE(fits) << fits.error().message;
      continue;
    }
    ASSERT_FALSE(fits);
    EXPECT_TRUE(fits.error().message.starts_with("failed to decode the image: ")) << fits.error().message;
    EXPECT_NE(fits.error().message.find(c.refusal), std::string::npos) << fits.error().message;
  }
}

}  // namespace
