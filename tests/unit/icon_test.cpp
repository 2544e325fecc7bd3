// Validation of raw window icon records.
#include "shell/core/icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ValidateIcon, RefusesMalformedRecords) {
  // One byte more than a 32 × 32 icon needs, so that the 4097-byte row still points at real
  // storage.
  static const std::uint8_t pixels[4097] = {};
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    bool ok;
  };
  // An accepted record has two non-zero sides and exactly width × height × 4 bytes: 64 × 16 × 4 =
  // 4096. The row with 4092 bytes is one whole pixel short, and 32 × 33 would need 4224.
  const Case cases[] = {
      {4096, 32, 32, true},  {4, 1, 1, true},    {4096, 64, 16, true},
      {0, 0, 0, false},      {4096, 0, 32, false}, {4096, 32, 0, false},
      {4095, 32, 32, false}, {4097, 32, 32, false}, {4092, 32, 32, false},
      {4096, 32, 33, false}, {16, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {4096, 0x80000000u, 2, false},
      {0, 0x80000000u, 0x80000000u, false},  // 2^31 * 2^31 * 4 wraps to 0 in 64 bits
  };
  for (const Case& c : cases) {
    const shell::Icon icon{{pixels, c.bytes}, c.width, c.height};
    const auto r = shell::ValidateIcon(icon);
    EXPECT_EQ(r.ok(), c.ok) << c.bytes << " bytes, " << c.width << "x" << c.height;
    if (!r.ok()) {
      EXPECT_NE(r.error().message.find("invalid icon"), std::string::npos);
    }
  }
}

}  // namespace
