// Web storage through a start on a full disk. The engine cannot open a page's storage database
// without a little room for its shared-memory and log files; on that failure it takes the storage
// for empty and, when the page is closed, deletes the database with the values in it. So the
// shell holds the storage folder aside while there is no room, and puts it back at a start with room.
#pragma once

#include <cstdint>
#include <optional>

namespace shell {

// Below this much free space the engine's storage fails to open: a profile with 256 KiB free still
// reads its values, one with none loses them.
inline constexpr std::uint64_t kStorageHoldBelowBytes = 128 * 1024;

enum class StorageStep {
  leave,    // nothing to do
  hold,     // move the storage aside before the engine starts
  restore,  // put the held storage back before the engine starts
};

// What to do at start, from the free space where the profile is (none: unknown) and whether
// storage is held from an earlier start. Unknown space is taken as room: holding on a guess would
// hide the values from a page that could read them.
StorageStep DecideStorageStep(std::optional<std::uint64_t> free_bytes, bool held);

}  // namespace shell
