/*
 * Feeds version strings to ParseSemver and checks the split fields, the round trip through
 * ToString, and that malformed input yields an error with a message instead of a value.
 */
#include "shell/core/semver.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Semver, ParsesTheProductVersion) {
  auto v = ParseSemver("0.1.4");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 4u);
  EXPECT_TRUE(v->pre.empty());
  EXPECT_TRUE(v->build.empty());
  EXPECT_EQ(v->ToString(), "0.1.4");
}

TEST(Semver, KeepsPreReleaseAndBuildAndFullRange) {
  // The major number is 2^64 - 1, the largest an unsigned 64-bit field holds. The refusal table
  // below has the next number up, which must fail and not wrap to 0.
  auto v = ParseSemver("18446744073709551615.0.10-rc.1+build.5");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->major, 18446744073709551615ull);
  EXPECT_EQ(v->patch, 10u);
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  EXPECT_EQ(v->ToString(), "18446744073709551615.0.10-rc.1+build.5");
}

TEST(Semver, RefusesBadInputWithAClearError) {
  for (const char* bad : {"", "0.1", "0.1.4.0", "01.1.4", "0.1.x", "0.1.4-", "0.1.4+", "0.1.4-01",
                          "0.1.4-a..b", "18446744073709551616.0.0", " 0.1.4", "0.1.4 ", "v0.1.4",
                          "0.-1.4", "0.1.4-ä"}) {
    auto v = ParseSemver(bad);
    EXPECT_FALSE(v) << '"' << bad << '"';
    if (!v) {
      EXPECT_FALSE(v.error().message.empty()) << bad;
    }
  }
}

}  // namespace
}  // namespace shell
