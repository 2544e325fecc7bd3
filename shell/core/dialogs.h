// The words of the shell's own dialogs that depend on the page: their titles and the sign-in text.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/texts.h"

namespace shell {

// A dialog of the page at `page_url` is titled with its host; an address without one (about:blank,
// data:) gives `fallback`, the window's own title.
std::string DialogTitle(std::string_view page_url, std::string_view fallback);

// The sign-in dialog's text: who asks (a site, or a proxy), then what the site calls the protected
// area, when it names one.
std::string SignInMessage(std::string_view host, std::string_view realm, bool proxy, Language language);

}  // namespace shell
