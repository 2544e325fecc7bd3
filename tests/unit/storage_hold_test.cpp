#include "shell/core/storage_hold.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(StorageHold, HeldWhileThereIsNoRoomAndPutBackOnceThereIs) {
  struct Case {
    std::optional<std::uint64_t> free_bytes;
    bool held;
    StorageStep step;
  };
  for (const Case& c : {
           Case{0, false, StorageStep::hold},
           Case{kStorageHoldBelowBytes - 1, false, StorageStep::hold},
           Case{kStorageHoldBelowBytes, false, StorageStep::leave},
           Case{std::nullopt, false, StorageStep::leave},  // unknown: the values stay where pages see them
           // Held from a start on a full disk: back only once there is room, never held twice.
           Case{0, true, StorageStep::leave},
           Case{kStorageHoldBelowBytes, true, StorageStep::restore},
           Case{std::nullopt, true, StorageStep::restore},
       })
    EXPECT_EQ(DecideStorageStep(c.free_bytes, c.held), c.step)
        << (c.free_bytes ? std::to_string(*c.free_bytes) : "unknown") << " held " << c.held;
}

}  // namespace
}  // namespace shell
