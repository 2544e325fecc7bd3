// The engine's folders on disk: made before the engine starts, and checked to be the user's own.
#pragma once

#include <string>

#include "shell/core/result.h"

namespace shell::gtk {

// Creates `path` and its missing parents with user-only permissions and checks that it is a
// folder this process can write. `what` names the folder in errors ("browser profile folder"),
// `short_name` in the message about a dangling link ("profile folder"). An existing folder of the
// user's that is open to the group or others is made 0700, with one line on stderr; one of another
// user's is refused. Nothing else of an existing folder is changed, and no other folder is tried.
Result<void> PrepareFolder(const std::string& path, const char* what, const char* short_name);

}  // namespace shell::gtk
