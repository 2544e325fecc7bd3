#include "shell/core/load_failure.h"

#include <algorithm>

namespace shell {

LoadVerdict JudgeLoadFailure(LoadError error) {
  switch (error) {
    case LoadError::cancelled:
    case LoadError::handed_off:
    case LoadError::http_status:
      return LoadVerdict::ignore;
    case LoadError::certificate:
      return LoadVerdict::insecure;
    case LoadError::connection_refused:
    case LoadError::connection_reset:
    case LoadError::host_not_found:
    case LoadError::network_down:
    case LoadError::timed_out:
    case LoadError::bad_response:
    case LoadError::other:
      return LoadVerdict::unavailable;
  }
  return LoadVerdict::unavailable;
}

namespace {

Text CertificateReason(CertificateProblem problem) {
  switch (problem) {
    case CertificateProblem::untrusted: return Text::reason_certificate_untrusted;
    case CertificateProblem::wrong_host: return Text::reason_certificate_wrong_host;
    case CertificateProblem::expired: return Text::reason_certificate_expired;
    case CertificateProblem::not_yet_valid: return Text::reason_certificate_not_yet_valid;
    case CertificateProblem::revoked: return Text::reason_certificate_revoked;
    case CertificateProblem::insecure: return Text::reason_certificate_insecure;
    case CertificateProblem::other: return Text::reason_certificate_refused;
    case CertificateProblem::none: return Text::reason_secure_connection_failed;
  }
  return Text::reason_certificate_refused;
}

}  // namespace

Text FailureReason(const LoadFailure& failure) {
  switch (failure.error) {
    case LoadError::connection_refused: return Text::reason_refused;
    case LoadError::connection_reset: return Text::reason_reset;
    case LoadError::host_not_found: return Text::reason_host_not_found;
    case LoadError::network_down: return Text::reason_network_down;
    case LoadError::timed_out: return Text::reason_timed_out;
    case LoadError::bad_response: return Text::reason_bad_response;
    case LoadError::certificate: return CertificateReason(failure.certificate);
    case LoadError::cancelled:
    case LoadError::handed_off:
    case LoadError::http_status:
    case LoadError::other: return Text::reason_load_failed;
  }
  return Text::reason_load_failed;
}

Text ExitReason(ProcessExit exit) {
  switch (exit) {
    case ProcessExit::crashed: return Text::reason_process_crashed;
    case ProcessExit::out_of_memory: return Text::reason_process_out_of_memory;
    case ProcessExit::ended_on_request:
    case ProcessExit::other: return Text::reason_process_ended;
  }
  return Text::reason_process_ended;
}

std::chrono::milliseconds RetryDelay(int attempt) {
  constexpr std::chrono::milliseconds kFirst{1000}, kLongest{30000};
  // 2^5 s already passes the cap; clamping first keeps the shift defined for any attempt.
  const int doublings = std::clamp(attempt, 0, 5);
  return std::min(kFirst * (1 << doublings), kLongest);
}

}  // namespace shell
