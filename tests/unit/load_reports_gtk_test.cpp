// How the WebKitGTK backend reads the engine's errors: GIO's, the resolver's, TLS's, libsoup's
// and WebKit's own domains. No display is needed.
#include "shell/gtk/load_reports_gtk.h"

#include <gtest/gtest.h>

#include "shell/gtk/page_process_gtk.h"

namespace shell::gtk {
namespace {

// Domain and code are judged together, because a code has meaning only within its domain. The last
// row proves it: the number of G_IO_ERROR_CONNECTION_REFUSED under an unknown domain must come out
// as other. A known domain with a code that has no closer match, such as a failed proxy, ends
// there too.
TEST(LoadReportsGtk, EngineErrorsInTheCoresTerms) {
  struct Case {
    // Quarks are handed out at run time, so the table cannot be a compile-time constant. The same
    // string gives the same quark within a process, which lets a row name a domain by its string
    // alone.
    GQuark domain;
    int code;
    // The choice here decides what the person sees: JudgeLoadFailure makes certificate insecure,
    // which is not retried by itself, while other counts as unavailable and is.
    LoadError expected;
  };
  for (const Case& c : {
           // As the network process reports them (seen from WebKitGTK 2.4x with libsoup 3).
           Case{G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadError::connection_refused},
           Case{G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadError::connection_reset},
           Case{G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, LoadError::connection_reset},
           Case{G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadError::timed_out},
           Case{G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadError::host_not_found},
           Case{G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadError::network_down},
           Case{G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadError::network_down},
           Case{G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadError::cancelled},
           Case{G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, LoadError::other},
           Case{G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadError::host_not_found},
           Case{G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadError::host_not_found},
           Case{G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadError::other},
           Case{G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, LoadError::certificate},
           Case{g_quark_from_static_string("soup-session-error-quark"), 0, LoadError::bad_response},
           // A newer navigation, and a response that became a download or was ignored.
           Case{WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadError::cancelled},
           Case{WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadError::other},
           Case{WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, LoadError::handed_off},
           Case{WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, LoadError::other},
           Case{g_quark_from_static_string("some-other-quark"), G_IO_ERROR_CONNECTION_REFUSED, LoadError::other},
       })
    EXPECT_EQ(TranslateLoadError(c.domain, c.code), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
}

// The flags are a bit mask and several can be set at once, but one reason is reported. The rows
// with two flags fix the order: revoked before untrusted, untrusted before wrong host, wrong host
// before expired.
TEST(LoadReportsGtk, TheGravestCertificateProblemIsTheReason) {
  struct Case {
    // Joining two flags of a C enumeration with | gives an int in C++, so the mask is kept as one
    // and cast back for the call.
    int flags;
    CertificateProblem expected;
  };
  for (const Case& c : {
           // A self-signed certificate for another name: its issuer is what matters first.
           Case{G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::untrusted},
           Case{G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::wrong_host},
           Case{G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::expired},
           Case{G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::not_yet_valid},
           Case{G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::revoked},
           Case{G_TLS_CERTIFICATE_INSECURE, CertificateProblem::insecure},
           Case{G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::other},
       })
    EXPECT_EQ(TranslateCertificateFlags(static_cast<GTlsCertificateFlags>(c.flags)), c.expected) << c.flags;
}

// The difference matters to LoadRecovery: an end on request reloads at once without the shell's
// page, whereas a crash or lack of memory shows that page first.
TEST(LoadReportsGtk, AKillFromOutsideReadsAsACrashAndOurOwnEndAsARequest) {
  EXPECT_EQ(TranslateTermination(WEBKIT_WEB_PROCESS_CRASHED), ProcessExit::crashed);
  EXPECT_EQ(TranslateTermination(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT), ProcessExit::out_of_memory);
  EXPECT_EQ(TranslateTermination(WEBKIT_WEB_PROCESS_TERMINATED_BY_API), ProcessExit::ended_on_request);
}

}  // namespace
}  // namespace shell::gtk
