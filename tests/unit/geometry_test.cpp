#include "shell/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "context/context.h"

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

Monitor Screen(PhysicalPosition at, PhysicalSize size, PhysicalPosition work_at, PhysicalSize work, double scale) {
  Monitor m{"", at, size, work_at, work, scale};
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

// This program's window (1400 x 900, at least 1024 x 700, centred) on common screens. The frames
// are those a captioned, resizable window gets at each scale.
TEST(PlaceWindow, FitsTheProgramsWindowIntoTheWorkAreaAndCentresIt) {
  auto record = veltarin::MainWindowRecord("https://app.example.com/");
  ASSERT_TRUE(record) << record.error().message;
  struct Case {
    const char* screen;
    Monitor monitor;
    PhysicalSize frame;
    PhysicalSize client;
    PhysicalPosition position;
    double min_width, min_height;
  };
  const Case cases[] = {
      // Too low for the minimum height: the window fills the work area's height; the width
      // is clamped but keeps its minimum.
      // The minimum width yields to half the work area, so that the window can be tiled.
      {"1366x768 at 100 %, taskbar below", Screen({0, 0}, {1366, 768}, {0, 0}, {1366, 728}, 1), {16, 39},
       {1350, 689}, {0, 0}, 667, 689},
      {"1920x1080 at 150 %", Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1032}, 1.5), {22, 56},
       {1898, 976}, {0, 0}, 938 / 1.5, 976 / 1.5},
      // Without the clamp it came out 2048 x 1400 at (-63, -152), its title bar off-screen.
      {"1920x1080 at 200 %", Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1032}, 2), {30, 74},
       {1890, 958}, {0, 0}, 465, 479},
      {"3840x2160 at 200 %", Screen({0, 0}, {3840, 2160}, {0, 0}, {3840, 2100}, 2), {30, 74},
       {2800, 1800}, {505, 113}, 945, 700},
      {"1920x1080 at 100 %, taskbar on the left", Screen({0, 0}, {1920, 1080}, {62, 0}, {1858, 1080}, 1),
       {16, 39}, {1400, 900}, {283, 70}, 913, 700},
      {"2560x1440 at 100 %", Screen({0, 0}, {2560, 1440}, {0, 0}, {2560, 1400}, 1), {16, 39},
       {1400, 900}, {572, 230}, 1024, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const Placement p = PlaceWindow(*record, c.monitor, c.frame);
    EXPECT_EQ(p.client.width, c.client.width);
    EXPECT_EQ(p.client.height, c.client.height);
    ASSERT_TRUE(p.position);
    EXPECT_EQ(p.position->x, c.position.x);
    EXPECT_EQ(p.position->y, c.position.y);
    EXPECT_DOUBLE_EQ(p.min_width.value_or(-1), c.min_width);
    EXPECT_DOUBLE_EQ(p.min_height.value_or(-1), c.min_height);
    // The whole frame lies in the work area.
    const Monitor& m = c.monitor;
    EXPECT_GE(p.position->x, m.work_position.x);
    EXPECT_GE(p.position->y, m.work_position.y);
    EXPECT_LE(p.position->x + static_cast<std::int64_t>(p.client.width + c.frame.width),
              m.work_position.x + static_cast<std::int64_t>(m.work_size.width));
    EXPECT_LE(p.position->y + static_cast<std::int64_t>(p.client.height + c.frame.height),
              m.work_position.y + static_cast<std::int64_t>(m.work_size.height));
  }
}

// A primary monitor and, left of it, one at twice the scale.
const std::vector<Monitor> kTwoMonitors = {
    Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1),
    Screen({-2560, 0}, {2560, 1440}, {-2560, 0}, {2560, 1400}, 2),
};

TEST(PlaceWindow, PositionPicksTheMonitorThenCentringPlacesTheWindowOnIt) {
  struct Case {
    const char* what;
    std::optional<double> x, y;
    bool center;
    std::size_t monitor;
    std::optional<PhysicalPosition> position;
  };
  const Case cases[] = {
      {"no position: the system places it", std::nullopt, std::nullopt, false, 0, std::nullopt},
      {"no position, centred", std::nullopt, std::nullopt, true, 0, PhysicalPosition{560, 220}},
      {"position on the primary monitor", 100, 50, false, 0, PhysicalPosition{100, 50}},
      {"position on the left monitor, at its scale", -1000, 100, false, 1, PhysicalPosition{-2000, 200}},
      {"position on the left monitor, centred there", -1000, 100, true, 1, PhysicalPosition{-2560 + 480, 100}},
      {"x without y is no position", -1000, std::nullopt, false, 0, std::nullopt},
      {"x without y, centred on the primary monitor", -1000, std::nullopt, true, 0, PhysicalPosition{560, 220}},
      {"a position on no monitor is kept, on the primary's terms", 5000, -20.5, false, 0, PhysicalPosition{5000, -21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowConfig record;  // 800 x 600, no limits
    record.x = c.x;
    record.y = c.y;
    record.center = c.center;
    const Monitor* monitor = MonitorForWindow(record, kTwoMonitors);
    ASSERT_EQ(monitor, &kTwoMonitors[c.monitor]);
    const Placement p = PlaceWindow(record, *monitor, {0, 0});
    EXPECT_EQ(p.client.width, ToPhysical(800, monitor->scale_factor));
    ASSERT_EQ(p.position.has_value(), c.position.has_value());
    if (!c.position) continue;
    EXPECT_EQ(p.position->x, c.position->x);
    EXPECT_EQ(p.position->y, c.position->y);
  }
  EXPECT_EQ(MonitorForWindow(WindowConfig{}, {}), nullptr);
}

TEST(PlaceWindow, LimitsHoldBeforeTheWorkAreaClamps) {
  const Monitor monitor = kTwoMonitors[0];
  WindowConfig record;
  record.width = 3000;
  record.height = 100;
  record.maxWidth = 1200;
  record.minHeight = 300;
  Placement p = PlaceWindow(record, monitor, {0, 0});
  EXPECT_EQ(p.client.width, 1200u);
  EXPECT_EQ(p.client.height, 300u);
  EXPECT_FALSE(p.min_width);
  EXPECT_EQ(p.min_height, 300);

  // A maximum larger than the work area yields to it; a frame wider than the area leaves one pixel.
  record.maxWidth = 5000;
  p = PlaceWindow(record, monitor, {2000, 0});
  EXPECT_EQ(p.client.width, 1u);
  EXPECT_EQ(p.client.height, 300u);
}


TEST(RefitWindow, KeepsAWindowOnScreenWhenItsMonitorChanges) {
  auto record = veltarin::MainWindowRecord("https://app.example.com/");
  ASSERT_TRUE(record) << record.error().message;
  struct Case {
    const char* change;
    Monitor monitor;
    PhysicalSize frame, client;
    std::optional<PhysicalPosition> at;
    PhysicalSize fitted;
    std::optional<PhysicalPosition> moved;
    double min_width, min_height;
  };
  const Monitor hd = Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1080}, 2);
  const Case cases[] = {
      // The window of 1400 x 900 logical pixels now counts twice the pixels; the compositor
      // draws the frame and does not say how large it is.
      {"scale 1 to 2 on 1920x1080, frame unseen", hd, UnseenFrame(2), {2800, 1800}, std::nullopt,
       {1904, 1000}, std::nullopt, 472, 500},
      // At its minimum, the frame's top above the screen and its right side beyond it.
      {"1920x1080 at 150 %", Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1032}, 1.5), {22, 56}, {1536, 1050},
       PhysicalPosition{600, -20}, {1536, 976}, PhysicalPosition{362, 0}, 938 / 1.5, 976 / 1.5},
      // The window manager may now give it its half of the screen.
      {"half-screen tile at 100 %", Screen({0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1), {0, 39}, {1024, 1001},
       PhysicalPosition{0, 0}, {1024, 1001}, std::nullopt, 960, 700},
      // The person's own size fits: nothing moves or changes size.
      {"work area grows", Screen({0, 0}, {3840, 2160}, {0, 0}, {3840, 2100}, 2), {30, 74}, {2200, 1500},
       PhysicalPosition{100, 100}, {2200, 1500}, std::nullopt, 945, 700},
      {"smaller than the minimum", Screen({0, 0}, {2560, 1440}, {0, 0}, {2560, 1400}, 1), {16, 39}, {500, 300},
       PhysicalPosition{2400, 1300}, {1024, 700}, PhysicalPosition{1520, 661}, 1024, 700},
      {"second monitor, left of the primary", Screen({-2560, 0}, {2560, 1440}, {-2560, 0}, {2560, 1400}, 2),
       {30, 74}, {2800, 1800}, PhysicalPosition{-300, 0}, {2530, 1326}, PhysicalPosition{-2560, 0}, 625, 663},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const Refit r = RefitWindow(*record, c.monitor, c.client, c.at, c.frame);
    EXPECT_EQ(r.client.width, c.fitted.width);
    EXPECT_EQ(r.client.height, c.fitted.height);
    EXPECT_EQ(r.position.has_value(), c.moved.has_value());
    if (r.position && c.moved) {
      EXPECT_EQ(r.position->x, c.moved->x);
      EXPECT_EQ(r.position->y, c.moved->y);
    }
    EXPECT_DOUBLE_EQ(r.min_width.value_or(-1), c.min_width);
    EXPECT_DOUBLE_EQ(r.min_height.value_or(-1), c.min_height);
    // The minimum itself, with the frame, fits in the work area.
    EXPECT_LE(ToPhysical(*r.min_width, c.monitor.scale_factor) + c.frame.width, c.monitor.work_size.width);
    EXPECT_LE(ToPhysical(*r.min_height, c.monitor.scale_factor) + c.frame.height, c.monitor.work_size.height);
    // Wherever it ends up, the whole frame lies in the work area.
    if (!c.at) continue;
    const PhysicalPosition p = r.position.value_or(*c.at);
    const Monitor& m = c.monitor;
    EXPECT_GE(p.x, m.work_position.x);
    EXPECT_GE(p.y, m.work_position.y);
    EXPECT_LE(p.x + static_cast<std::int64_t>(r.client.width + c.frame.width),
              m.work_position.x + static_cast<std::int64_t>(m.work_size.width));
    EXPECT_LE(p.y + static_cast<std::int64_t>(r.client.height + c.frame.height),
              m.work_position.y + static_cast<std::int64_t>(m.work_size.height));
  }
}

}  // namespace
}  // namespace shell
