// The view's content process: reports its end and its stalls to the view's delegate.
#pragma once

#include "shell/core/load_failure.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// How the engine's reason for a lost web process reads in the core's terms.
ProcessExit TranslateTermination(WebKitWebProcessTerminationReason reason);

// Reports the end of `view`'s web process and whether it answers.
void ReportPageProcess(WebKitWebView* view);

}  // namespace shell::gtk
