// Which addresses of new-window requests may be handed to the system's handlers.
#pragma once

#include "shell/core/result.h"
#include "shell/core/url.h"

namespace shell {

// Web and contact addresses only (http, https, mailto, tel). Any other scheme can reach local
// files or start local programs through the system's handlers, so it is refused with a reason.
Result<void> CheckExternalOpen(const Url& url);

}  // namespace shell
