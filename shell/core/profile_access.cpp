#include "shell/core/profile_access.h"

namespace shell {

FolderAccess DecideFolderAccess(std::uint32_t owner, std::uint32_t mode, std::uint32_t uid) {
  // Root gets no exception: a profile of another user's, written by root, would become theirs no more.
  if (owner != uid) return FolderAccess::refuse;
  constexpr std::uint32_t kGroupAndOthers = 0077;
  return (mode & kGroupAndOthers) ? FolderAccess::make_private : FolderAccess::use;
}

}  // namespace shell
