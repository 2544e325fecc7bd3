#include "shell/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace shell {
namespace {

TEST(ToPhysical, ScalesAndRounds) {
  struct Case { double logical, scale; std::uint32_t physical; };
  for (const Case& c : {Case{1400, 1, 1400}, Case{1400, 1.25, 1750}, Case{900, 1.5, 1350},
                        Case{700, 1.75, 1225}, Case{1024, 2, 2048}, Case{0.4, 1, 0},
                        Case{0.5, 1, 1}, Case{-5, 1, 0},
                        Case{std::numeric_limits<double>::quiet_NaN(), 1, 0},
                        Case{1e300, 1, 4294967295u}}) {
    EXPECT_EQ(ToPhysical(c.logical, c.scale), c.physical) << c.logical << " x " << c.scale;
  }
}

Monitor WorkArea(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  Monitor m;
  m.work_position = {x, y};
  m.work_size = {w, h};
  return m;
}

TEST(CenterInWorkArea, CentresInsideTheWorkAreaOfAnyMonitor) {
  PhysicalPosition p = CenterInWorkArea(WorkArea(0, 0, 1920, 1040), {1416, 939});
  EXPECT_EQ(p.x, 252);
  EXPECT_EQ(p.y, 50);
  // A monitor left of the primary one has negative coordinates.
  p = CenterInWorkArea(WorkArea(-2560, 40, 2560, 1400), {1000, 800});
  EXPECT_EQ(p.x, -2560 + 780);
  EXPECT_EQ(p.y, 40 + 300);
}

TEST(CenterInWorkArea, OversizedWindowKeepsItsTitleBarOnScreen) {
  const PhysicalPosition p = CenterInWorkArea(WorkArea(10, 20, 1366, 728), {1416, 939});
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
}

}  // namespace
}  // namespace shell
