// A failure that ends start-up, shown to a person in a modal dialog.
#pragma once

#include "shell/core/fatal.h"

namespace shell::gtk {

// A shell::FatalNotice: shows the texts in a modal dialog, the details under an expander, and
// returns once it is dismissed; returns at once when no display can be opened or when called off
// the main thread.
void ShowStartupFailure(const FatalNoticeTexts& texts);

}  // namespace shell::gtk
