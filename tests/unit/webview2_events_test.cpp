// How the WebView2 backend reads the runtime's load and process failures. No Windows needed.
#include "shell/win32/webview2_events.h"

#include <gtest/gtest.h>

namespace webview2 {
namespace {

using shell::CertificateProblem;
using shell::LoadError;
using shell::ProcessExit;

// This overload of LoadFailureFor takes a bare status and returns a plain LoadFailure, not an
// optional: whoever calls it already knows that the load failed. Error and certificate problem are
// pinned together because several statuses share one LoadError. The expired and revoked rows, for
// instance, both give LoadError::certificate and differ only in the second value.
TEST(WebView2Events, WebErrorStatusesInTheCoresTerms) {
  struct Case {
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    LoadError error;
    // Stays none in every row whose error is not LoadError::certificate, so a network failure must
    // not carry a certificate problem along.
    CertificateProblem certificate;
  };
  // The braced list becomes an initializer_list, deducible because each row is spelled out as
  // Case, and its elements live until the loop ends. The final row casts 99, which none of the
  // rows above use, to pin that an unfamiliar status falls to LoadError::other instead of being
  // taken for a known one.
  for (const Case& c : {
           // A port nobody listens on reads as "cannot connect": there is no "refused" status.
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, LoadError::connection_refused, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, LoadError::connection_reset, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, LoadError::connection_reset, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, LoadError::connection_reset, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, LoadError::host_not_found, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, LoadError::network_down, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, LoadError::timed_out, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, LoadError::bad_response,
                CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, LoadError::bad_response, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, LoadError::cancelled, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, LoadError::certificate,
                CertificateProblem::wrong_host},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, LoadError::certificate, CertificateProblem::expired},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, LoadError::certificate, CertificateProblem::revoked},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, LoadError::certificate,
                CertificateProblem::untrusted},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, LoadError::certificate,
                CertificateProblem::other},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, LoadError::other, CertificateProblem::none},
           Case{COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, LoadError::other,
                CertificateProblem::none},
           Case{static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(99), LoadError::other, CertificateProblem::none},
       }) {
    const shell::LoadFailure failure = LoadFailureFor(c.status, "https://app.example/x");
    // The status is streamed because a failed check inside a loop reports the same source line for
    // each row.
    EXPECT_EQ(failure.error, c.error) << c.status;
    EXPECT_EQ(failure.certificate, c.certificate) << c.status;
    // The address has to come back exactly as it was passed in, whatever the status.
    EXPECT_EQ(failure.url, "https://app.example/x");
  }
}

// The overload for a NavigationResult must first decide whether there is a failure at all, hence
// its optional result. The HTTP status settles what the web error leaves open: CONNECTION_ABORTED
// with 200 or 204 is handed_off, but with 0 it is connection_reset; UNKNOWN with 404 is
// http_status, but with 0 it is other.
TEST(WebView2Events, CompletedNavigationsThatAreNoFailureOfTheService) {
  constexpr auto aborted = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
  constexpr auto unknown = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  struct Case {
    // Filled in order: whether the navigation succeeded, the web error status, the HTTP status (0
    // when no answer came) and whether a download took the answer.
    NavigationResult result;
    // Absent means that no failure may be reported, which is not the same as LoadError::other, a
    // failure without a closer name.
    std::optional<LoadError> error;
  };
  for (const Case& c : {
           // Success outranks the status: the same UNKNOWN in an unsuccessful navigation without
           // an HTTP answer is LoadError::other in the last row.
           Case{{true, unknown, 200, false}, std::nullopt},
           // The runtime reports HTTP errors as unsuccessful: the service's own page stands.
           Case{{false, unknown, 404, false}, LoadError::http_status},
           Case{{false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, 401, false},
                LoadError::http_status},
           Case{{false, unknown, 503, false}, LoadError::http_status},
           // A link to a file: the navigation is aborted once the download takes the answer.
           Case{{false, aborted, 200, true}, LoadError::handed_off},
           Case{{false, aborted, 200, false}, LoadError::handed_off},  // a runtime without DownloadStarting
           Case{{false, aborted, 204, false}, LoadError::handed_off},  // no content: the page stays
           // No answer at all is still a broken connection.
           Case{{false, aborted, 0, false}, LoadError::connection_reset},
           Case{{false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, false}, LoadError::connection_refused},
           Case{{false, unknown, 0, false}, LoadError::other},
       }) {
    const auto failure = LoadFailureFor(c.result, "https://app.example/x");
    // An ASSERT, because the lines below read *c.error: past this point both optionals are set or
    // both are empty. A mismatch leaves the test at once, so later rows do not run.
    ASSERT_EQ(failure.has_value(), c.error.has_value()) << c.result.http_status << " " << c.result.status;
    if (failure) {
      EXPECT_EQ(failure->error, *c.error) << c.result.http_status << " " << c.result.status;
      EXPECT_EQ(failure->url, "https://app.example/x");
    }
  }
}

// The kind alone picks the action in these rows; the reason and the request flag only refine the
// exit of a lost page. A renderer that ran out of memory gives out_of_memory, yet the same row
// with end_requested set gives ended_on_request.
TEST(WebView2Events, ProcessFailuresByKindAndReason) {
  using Action = ProcessFailureAction;
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason;
    // Must not turn an ignored kind into an action: the utility process row sets it and still
    // expects Action::none.
    bool end_requested;
    Action action;
    // Compared only in rows whose action is content_gone; in the others the value is there to
    // complete the row.
    ProcessExit exit;
  };
  for (const Case& c : {
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
                false, Action::content_gone, ProcessExit::crashed},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED,
                false, Action::content_gone, ProcessExit::crashed},  // killed from outside
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, std::nullopt, false, Action::content_gone,
                ProcessExit::crashed},  // a runtime too old to say why
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY,
                false, Action::content_gone, ProcessExit::out_of_memory},
           // The shell ended it for the person: however the runtime words it.
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, true,
                Action::content_gone, ProcessExit::ended_on_request},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY,
                true, Action::content_gone, ProcessExit::ended_on_request},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE,
                false, Action::unresponsive, ProcessExit::other},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
                false, Action::browser_gone, ProcessExit::crashed},
           // Left to the runtime: an iframe's renderer, the GPU and the utility processes.
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
                false, Action::none, ProcessExit::other},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, false,
                Action::none, ProcessExit::other},
           Case{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, std::nullopt, true, Action::none,
                ProcessExit::other},
       }) {
    const ProcessFailure failure = JudgeProcessFailure(c.kind, c.reason, c.end_requested);
    // The fallback reason serves the message alone; JudgeProcessFailure received the optional
    // itself, empty or not.
    EXPECT_EQ(failure.action, c.action) << c.kind << " " << c.reason.value_or(COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED);
    if (c.action == Action::content_gone) {
      EXPECT_EQ(failure.exit, c.exit) << c.kind << " " << c.end_requested;
    }
  }
}

}  // namespace
}  // namespace webview2
