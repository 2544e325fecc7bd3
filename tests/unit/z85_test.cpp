/*
 * Checks Z85 in both directions against a known vector, the smallest and largest four-byte groups,
 * and input that must yield no result.
 */
#include "shell/core/z85.h"

#include <gtest/gtest.h>

#include <array>

namespace shell {
namespace {

TEST(Z85, EncodesTheRfcExample) {
  const std::array<std::uint8_t, 8> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(Z85Encode(hello), "HelloWorld");
  const auto decoded = Z85Decode("HelloWorld");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, std::vector<std::uint8_t>(hello.begin(), hello.end()));
}

TEST(Z85, ExtremesRoundTrip) {
  const std::array<std::uint8_t, 8> edges = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto text = Z85Encode(edges);
  ASSERT_TRUE(text);
  // 0xFFFFFFFF in base 85 has the digits 82, 23, 54, 12, 0, hence "%nSc0"; zero bytes still fill
  // five characters.
  EXPECT_EQ(*text, "00000%nSc0");
  EXPECT_EQ(Z85Decode(*text), std::vector<std::uint8_t>(edges.begin(), edges.end()));
}

TEST(Z85, RefusesMalformedInput) {
  const std::array<std::uint8_t, 3> odd = {1, 2, 3};
  EXPECT_FALSE(Z85Encode(odd));
  EXPECT_FALSE(Z85Decode("Hell"));         // not a multiple of five
  EXPECT_FALSE(Z85Decode("Hello World"));  // space is not in the alphabet
  EXPECT_FALSE(Z85Decode("%%%%%"));        // exceeds 32 bits
  // The explicit length keeps the embedded NUL; without it the string would end at "ab" and fail
  // on length instead.
  EXPECT_FALSE(Z85Decode(std::string("ab\0cd", 5)));
}

}  // namespace
}  // namespace shell
