// Which addresses of new-window requests may be handed to the system's handlers.
#pragma once

#include "shell/core/result.h"
#include "shell/core/url.h"

namespace shell {

// Web and contact addresses only (http, https, mailto, tel). Any other scheme can reach local
// files or start local programs through the system's handlers, so it is refused with a reason.
Result<void> CheckExternalOpen(const Url& url);

// Whether a navigation of the view to `url` leaves it for the system's handler, as a browser hands
// it over: mail and phone addresses, which no view can show. Such navigations go the way of
// new-window requests, and the view stays where it was.
bool IsSystemHandoff(const Url& url);

}  // namespace shell
