// Holds the profile's web storage aside through a start on a full disk (see shell/core/storage_hold.h).
#pragma once

#include <string>

namespace shell::gtk {

// Before the engine opens the profile `profile_dir`: holds its web storage aside when the disk has
// no room, or puts storage held at an earlier start back once it has. Failures only go to stderr:
// what is held stays held for the next start.
void HoldOrRestoreWebStorage(const std::string& profile_dir);

}  // namespace shell::gtk
