// Who may read the browser profile: it holds the user's sessions (the cookie store), so it is
// the user's alone.
#pragma once

#include <cstdint>

namespace shell {

enum class FolderAccess {
  use,           // the user's, closed to everyone else
  make_private,  // the user's but open to the group or others: close it (0700) first
  refuse,        // someone else's: not ours to use or change
};

// What to do with an existing profile folder whose owner and mode bits (after following links)
// are `owner` and `mode`, for the user `uid` running the shell.
FolderAccess DecideFolderAccess(std::uint32_t owner, std::uint32_t mode, std::uint32_t uid);

}  // namespace shell
