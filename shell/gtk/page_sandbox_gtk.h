// The engine's sandbox for page processes: bubblewrap gives each its own mount, PID and network
// namespaces, with a seccomp filter, so a compromised page sees neither the user's files
// nor the session bus.
#pragma once

#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// Starts finding out whether the sandbox can start here, in the background; call it early.
void StartSandboxProbe();

// Turns the sandbox on for a new `context`, before it has started any page process, when this
// system lets it start; else leaves pages unsandboxed and writes one stderr line saying why, once.
// Returns whether the context's pages are sandboxed.
bool SandboxPages(WebKitWebContext* context);

}  // namespace shell::gtk
