// Which addresses of new-window requests may be handed to the system's handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// `url` without the parameters that name files to attach ("attach", "attachment", in any case,
// also percent-encoded) when it is a mail address: some mail programs attach the named local file
// unasked. Other addresses come back as they are.
Url WithoutMailAttachments(const Url& url);

// New windows asked for by third-party content (a page or frame of another origin than the
// service's) are handed over only with the user's activation, one per activation: such content is
// outside input, and each hand-over can start a program. The service's own requests always pass.
class NewWindowGate {
 public:
  // Whether a request may be handed over; an activation it uses is spent. `activation` names the
  // user input that activated the request; none: it came without one.
  Result<void> Admit(bool third_party, std::optional<std::uint64_t> activation);

 private:
  std::optional<std::uint64_t> spent_;
};

}  // namespace shell
