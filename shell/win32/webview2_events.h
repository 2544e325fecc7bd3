// What WebView2's load and process events mean in the core's terms. Pure translation, no Windows
// headers, so it is unit-tested on any system; WebView2View applies it.
#pragma once

#include <optional>
#include <string>

#include "shell/core/load_failure.h"
#include "shell/win32/webview2_enums.h"

namespace webview2 {

// The failed top-frame load of `url`, as the core knows load failures.
shell::LoadFailure LoadFailureFor(COREWEBVIEW2_WEB_ERROR_STATUS status, std::string url);

// A top-frame navigation as NavigationCompleted and the events before it tell it.
struct NavigationResult {
  bool success = true;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 0;    // 0: no HTTP answer, or a runtime too old to say
  bool download = false;  // DownloadStarting was raised while it was under way
};

// The failure to report for the navigation to `url`, or none. The runtime calls an HTTP error
// answer and a hand-off to a download unsuccessful too; the core must know them for what they are.
std::optional<shell::LoadFailure> LoadFailureFor(const NavigationResult& result, std::string url);

// What a ProcessFailed event asks of the view.
enum class ProcessFailureAction {
  none,          // the runtime recovers by itself (GPU, utility processes), or it is a frame's only
  content_gone,  // the page's renderer is gone: report it with `exit`
  unresponsive,  // the page's renderer stopped answering
  browser_gone,  // the browser process is gone and the view with it: a new environment is needed
};
struct ProcessFailure {
  ProcessFailureAction action = ProcessFailureAction::none;
  shell::ProcessExit exit = shell::ProcessExit::other;
};

// `reason` is none where the runtime cannot tell it; `end_requested`: the shell ended the
// renderer itself a moment ago.
ProcessFailure JudgeProcessFailure(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                   std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason, bool end_requested);

}  // namespace webview2
