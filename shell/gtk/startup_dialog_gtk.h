// A failure that ends start-up, shown to a person in a modal dialog.
#pragma once

#include <string_view>

namespace shell::gtk {

// A shell::FatalNotice: shows `title` and `message` with the one button `close` in a modal
// dialog and returns once it is dismissed; returns at once when no display can be opened or
// when called off the main thread.
void ShowStartupFailure(std::string_view title, std::string_view message, std::string_view close);

}  // namespace shell::gtk
