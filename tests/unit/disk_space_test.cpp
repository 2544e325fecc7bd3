#include "shell/core/disk_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"

namespace shell {
namespace {

constexpr std::uint64_t kKiB = 1024, kMiB = 1024 * kKiB, kMB = 1000 * 1000, kGB = 1000 * kMB;

TEST(DiskSpace, LowBelowTheSmallerOf50MBAnd1PercentButNeverBelow1MiB) {
  struct Case {
    const char* what;
    DiskSpace space;
    bool low;
  };
  for (const Case& c : {
           // Huge disks: 50 MB wins over 1 % (20 GB of 2 TB).
           Case{"2 TB, 49 MB free", {49 * kMB, 2000 * kGB}, true},
           Case{"2 TB, 60 MB free", {60 * kMB, 2000 * kGB}, false},
           Case{"10 GB, just under 50 MB", {50 * kMB - 1, 10 * kGB}, true},
           Case{"10 GB, exactly 50 MB", {50 * kMB, 10 * kGB}, false},
           // Small disks: 1 % wins (10 MB of 1 GB).
           Case{"1 GB, 9 MB free", {9 * kMB, 1 * kGB}, true},
           Case{"1 GB, 11 MB free", {11 * kMB, 1 * kGB}, false},
           // Tiny disks: the 1 MiB floor wins; such a disk is never roomy enough.
           Case{"16 MiB, 512 KiB free", {512 * kKiB, 16 * kMiB}, true},
           Case{"16 MiB, 2 MiB free", {2 * kMiB, 16 * kMiB}, false},
           Case{"64 KiB, 44 KiB free", {44 * kKiB, 64 * kKiB}, true},
           Case{"64 KiB, all free", {64 * kKiB, 64 * kKiB}, true},
           Case{"full", {0, 100 * kGB}, true},
           // A file system without figures is not taken for a full one.
           Case{"no figures", {0, 0}, false},
       })
    EXPECT_EQ(IsLowOnSpace(c.space), c.low) << c.what;
}

TEST(DiskSpace, NoticeInTheUsersLanguageOnlyWhenLow) {
  const DiskSpace low{kMB, 100 * kGB}, roomy{10 * kGB, 100 * kGB};
  EXPECT_EQ(DiskSpaceNotice(low, Language::ru), "Мало места на диске: изменения могут не сохраниться.");
  EXPECT_EQ(DiskSpaceNotice(low, Language::en), "Low disk space: changes may not be saved.");
  EXPECT_EQ(DiskSpaceNotice(roomy, Language::ru), std::nullopt);
}

// The watch over a disk whose figures the test sets; every notice shown is recorded.
struct WatchFixture {
  testing::FakeBackend backend;
  std::optional<DiskSpace> disk;
  int probes = 0;
  std::vector<std::string> shown;  // "" for the notice taken down

  std::unique_ptr<DiskSpaceWatch> Start() {
    return std::make_unique<DiskSpaceWatch>(
        backend, Language::en,
        [this] {
          ++probes;
          return disk;
        },
        [this](std::optional<std::string_view> notice) { shown.emplace_back(notice.value_or("")); });
  }
};

constexpr DiskSpace kLow{kMB, 100 * kGB}, kRoomy{10 * kGB, 100 * kGB};
const std::string kNotice = "Low disk space: changes may not be saved.";

TEST(DiskSpaceWatch, ShowsAtStartAndTakesTheNoticeDownWhenSpaceReturns) {
  WatchFixture f;
  f.disk = kLow;
  auto watch = f.Start();
  EXPECT_EQ(f.shown, std::vector<std::string>{kNotice});

  f.backend.AdvanceForTesting(std::chrono::seconds(59));
  f.disk = kRoomy;
  EXPECT_EQ(f.shown.size(), 1u);  // not looked at again before the minute is up
  f.backend.AdvanceForTesting(std::chrono::seconds(1));
  EXPECT_EQ(f.shown, (std::vector<std::string>{kNotice, ""}));

  f.disk = kLow;
  f.backend.AdvanceForTesting(std::chrono::minutes(1));
  EXPECT_EQ(f.shown, (std::vector<std::string>{kNotice, "", kNotice}));
}

TEST(DiskSpaceWatch, TellsOnlyChangesAndKeepsTheNoticeWhenTheDiskGivesNoAnswer) {
  WatchFixture f;
  f.disk = kRoomy;
  auto watch = f.Start();
  f.backend.AdvanceForTesting(std::chrono::minutes(3));
  EXPECT_EQ(f.probes, 4);
  EXPECT_TRUE(f.shown.empty());  // a roomy disk from the start needs no word

  f.disk = kLow;
  f.backend.AdvanceForTesting(std::chrono::minutes(2));
  f.disk = std::nullopt;
  f.backend.AdvanceForTesting(std::chrono::minutes(2));
  EXPECT_EQ(f.shown, std::vector<std::string>{kNotice});
  EXPECT_EQ(f.probes, 8);  // and it keeps looking
}

TEST(DiskSpaceWatch, CheckingEarlyRestartsTheMinuteAndDroppingTheWatchStopsIt) {
  WatchFixture f;
  f.disk = kLow;
  auto watch = f.Start();
  f.backend.AdvanceForTesting(std::chrono::seconds(30));
  f.disk = kRoomy;
  watch->Check();  // e.g. the window got the focus back
  EXPECT_EQ(f.shown, (std::vector<std::string>{kNotice, ""}));
  f.backend.AdvanceForTesting(std::chrono::seconds(59));
  EXPECT_EQ(f.probes, 2);
  f.backend.AdvanceForTesting(std::chrono::seconds(1));
  EXPECT_EQ(f.probes, 3);

  watch.reset();
  EXPECT_TRUE(f.backend.timers.empty());
  f.backend.AdvanceForTesting(std::chrono::minutes(5));
  EXPECT_EQ(f.probes, 3);
}

}  // namespace
}  // namespace shell
