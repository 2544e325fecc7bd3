/*
 * Compares free space with the threshold: room restores held storage, lack of it holds storage not
 * yet held.
 */
#include "shell/core/storage_hold.h"

namespace shell {

StorageStep DecideStorageStep(std::optional<std::uint64_t> free_bytes, bool held) {
  const bool room = !free_bytes || *free_bytes >= kStorageHoldBelowBytes;
  if (held) return room ? StorageStep::restore : StorageStep::leave;
  return room ? StorageStep::leave : StorageStep::hold;
}

}  // namespace shell
