// The start-up failure a person sees on Windows: the failure's text in a modal task dialog.
#pragma once

#include <string_view>

namespace shell::win32 {

// A shell::FatalNotice: shows `title` and `message` with the one button `close`, and returns once
// it is dismissed. Shows nothing where no desktop is there to see it (a service's session).
void ShowStartupFailure(std::string_view title, std::string_view message, std::string_view close);

}  // namespace shell::win32
