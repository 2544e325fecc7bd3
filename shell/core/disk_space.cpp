#include "shell/core/disk_space.h"

#include <algorithm>

namespace shell {
namespace {

constexpr std::uint64_t kLowBytes = 50'000'000;  // 50 MB
constexpr std::uint64_t kLeastRoom = 1024 * 1024;

}  // namespace

// The threshold is the smaller of 50 MB and 1 % of the file system, and never below 1 MiB.
// - On a huge disk 50 MB wins: 1 % of 2 TB is 20 GB, far more room than the engine ever needs at
//   once, and a bar shown with gigabytes free teaches the user to ignore it.
// - On a small one (under 5 GB) 1 % wins, so a small partition is not flagged while it still has
//   a fair share free.
// - On a tiny one the 1 MiB floor wins: the engine's databases need about that much room to commit
//   whatever the disk's size (a 64 KiB file system with 44 KiB free lost every write).
bool IsLowOnSpace(const DiskSpace& space) {
  if (space.total_bytes == 0) return false;  // the file system gives no figures (some network mounts)
  const std::uint64_t threshold = std::max(kLeastRoom, std::min(kLowBytes, space.total_bytes / 100));
  return space.free_bytes < threshold;
}

std::optional<std::string_view> DiskSpaceNotice(const DiskSpace& space, Language language) {
  if (!IsLowOnSpace(space)) return std::nullopt;
  return Tr(Text::low_disk_space, language);
}

DiskSpaceWatch::DiskSpaceWatch(Backend& backend, Language language, Probe probe, Show show)
    : backend_(backend), language_(language), probe_(std::move(probe)), show_(std::move(show)) {
  Check();
}

void DiskSpaceWatch::Check() {
  next_ = backend_.StartTimer(kDiskCheckInterval, [this] { Check(); });
  const std::optional<DiskSpace> space = probe_();
  if (!space) return;
  const std::optional<std::string_view> notice = DiskSpaceNotice(*space, language_);
  if (notice == shown_) return;
  shown_ = notice;
  show_(notice);
}

}  // namespace shell
