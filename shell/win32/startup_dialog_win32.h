// The start-up failure a person sees on Windows: what went wrong and what to do in a modal task
// dialog, the technical words in its expanded information.
#pragma once

#include "shell/core/fatal.h"

namespace shell::win32 {

// A shell::FatalNotice: shows the texts with the one close button, and returns once it is
// dismissed. Shows nothing where no desktop is there to see it (a service's session).
void ShowStartupFailure(const FatalNoticeTexts& texts);

}  // namespace shell::win32
