// Free space on the profile's disk: when it runs short the engine drops writes without a word, so
// the window says so while it lasts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/texts.h"

namespace shell {

// Whether `space` is too little for the profile's writes to be safe.
bool IsLowOnSpace(const DiskSpace& space);

// The notice to show for `space`, or none.
std::optional<std::string_view> DiskSpaceNotice(const DiskSpace& space, Language language);

// How often the free space is looked at again.
inline constexpr std::chrono::minutes kDiskCheckInterval{1};

// Looks at the free space now and every kDiskCheckInterval, and tells `show` the notice each time
// it changes. A probe that gets no answer changes nothing.
class DiskSpaceWatch {
 public:
  using Probe = std::function<std::optional<DiskSpace>()>;
  using Show = std::function<void(std::optional<std::string_view> notice)>;

  // Checks at once, so a notice may be shown before this returns.
  DiskSpaceWatch(Backend& backend, Language language, Probe probe, Show show);
  DiskSpaceWatch(const DiskSpaceWatch&) = delete;
  DiskSpaceWatch& operator=(const DiskSpaceWatch&) = delete;
  // Checks now (the user may have freed space) and counts the interval from here.
  void Check();

 private:
  Backend& backend_;
  Language language_;
  Probe probe_;
  Show show_;
  std::optional<std::string_view> shown_;
  std::unique_ptr<Timer> next_;
};

}  // namespace shell
