#include "shell/win32/webview2_events.h"

#include <string>
#include <utility>

namespace webview2 {

using shell::CertificateProblem;
using shell::LoadError;

shell::LoadFailure LoadFailureFor(COREWEBVIEW2_WEB_ERROR_STATUS status, std::string url) {
  shell::LoadFailure failure;
  failure.url = std::move(url);
  failure.detail = "WebView2 web error status " + std::to_string(static_cast<int>(status));
  auto certificate = [&](CertificateProblem problem) {
    failure.error = LoadError::certificate;
    failure.certificate = problem;
  };
  switch (status) {
    // WebView2 has no status of its own for a refused connection: this is what it reports then.
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: failure.error = LoadError::connection_refused; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: failure.error = LoadError::connection_reset; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: failure.error = LoadError::host_not_found; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: failure.error = LoadError::network_down; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: failure.error = LoadError::timed_out; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED: failure.error = LoadError::bad_response; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: failure.error = LoadError::cancelled; break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
      certificate(CertificateProblem::wrong_host);
      break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED: certificate(CertificateProblem::expired); break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED: certificate(CertificateProblem::revoked); break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: certificate(CertificateProblem::untrusted); break;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
      certificate(CertificateProblem::other);
      break;
    default: failure.error = LoadError::other; break;
  }
  return failure;
}

std::optional<shell::LoadFailure> LoadFailureFor(const NavigationResult& result, std::string url) {
  if (result.success) return std::nullopt;
  const bool answered = result.http_status >= 200 && result.http_status < 300;
  if (result.download || (answered && result.status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED)) {
    // The answer became a download: the page that was there stays.
    return shell::LoadFailure{std::move(url), LoadError::handed_off, CertificateProblem::none,
                              "WebView2 navigation handed to a download", {}};
  }
  if (result.http_status >= 400) {
    // The server answered, with a page of its own; the core decides whether it is the service's.
    return shell::LoadFailure{std::move(url), LoadError::http_status, CertificateProblem::none,
                              "HTTP status " + std::to_string(result.http_status), {result.http_status, {}}};
  }
  return LoadFailureFor(result.status, std::move(url));
}

ProcessFailure JudgeProcessFailure(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                   std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason, bool end_requested) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return {ProcessFailureAction::browser_gone, shell::ProcessExit::crashed};
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return {ProcessFailureAction::unresponsive, shell::ProcessExit::other};
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      shell::ProcessExit exit = shell::ProcessExit::crashed;
      // Whatever the runtime calls it, an end the shell asked for is no crash.
      if (end_requested) {
        exit = shell::ProcessExit::ended_on_request;
      } else if (reason == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY) {
        exit = shell::ProcessExit::out_of_memory;
      }
      return {ProcessFailureAction::content_gone, exit};
    }
    default:
      // A frame's renderer leaves the top page standing; the GPU and the other service processes are
      // started again by the runtime itself.
      return {};
  }
}

}  // namespace webview2
