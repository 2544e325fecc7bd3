/*
 * Turns load errors, HTTP statuses and process exits into verdicts, reason lines and waits. The
 * verdict and the reason for one failure come from separate switches over the same enum, so a new
 * enumerator needs a place in both. For waits, ParseRetryAfter reads the header's value, and
 * RetryWait weighs it against the shell's own RetryDelay. Everything is computed from the
 * arguments, with the current time passed in as well.
 */
#include "shell/core/load_failure.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace shell {

// An http_status error is ignored here because an answer did arrive, and JudgeAnswer is the rule
// for answers. The switch has no default, which lets a compiler warn about an enumerator left out;
// the last return serves values outside the enum.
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

// 503 from the service is unavailable, but 500 from the service or 503 from elsewhere is left for
// the page to show.
LoadVerdict JudgeAnswer(int http_status, bool from_service) {
  const bool gateway = http_status == 502 || http_status == 503 || http_status == 504;
  return gateway && from_service ? LoadVerdict::unavailable : LoadVerdict::ignore;
}

// The header can lengthen the wait but never shorten it. On attempt 0 a Retry-After of 300 s gives
// 120 s, and on attempt 5 one of 10 s still gives 30 s.
std::chrono::seconds RetryWait(int attempt, std::optional<std::chrono::seconds> retry_after) {
  // The cast drops fractions, but RetryDelay gives whole seconds, so nothing is lost.
  const auto own = std::chrono::duration_cast<std::chrono::seconds>(RetryDelay(attempt));
  if (!retry_after) return own;
  return std::max(own, std::min(*retry_after, kRetryAfterLongest));
}

namespace {

// A whole non-negative number and nothing else.
std::optional<long long> Number(std::string_view text) {
  long long n = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that does not fit and still reports success, so "12x"
  // is caught only by comparing `end`. It accepts a minus sign, hence the test for negative
  // numbers.
  if (error != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

// An IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", the form HTTP dates are sent in.
std::optional<std::chrono::system_clock::time_point> HttpDate(std::string_view text) {
  // The length is tested first because the fixed positions after it would lie outside a shorter
  // text. The weekday's name is not looked at.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT" || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':')
    return std::nullopt;
  static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  const auto day = Number(text.substr(5, 2)), year = Number(text.substr(12, 4)), hour = Number(text.substr(17, 2)),
             minute = Number(text.substr(20, 2)), second = Number(text.substr(23, 2));
  // A second of 60 is let through for leap seconds and simply runs into the next minute.
  if (month == kMonths.end() || !day || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
      *second > 60)
    return std::nullopt;
  // The table counts from 0 and calendar months from 1: "Nov" is found at 10 and becomes month 11.
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                         std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Turns away days the month does not have, such as 30 February, which the two-digit fields alone
  // would let through.
  if (!date.ok()) return std::nullopt;
  // sys_days counts in UTC, which matches the "GMT" required above, so no time zone is applied.
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Larger than any wait anyone means; the bound applies later.
  constexpr long long kFarOff = 10LL * 365 * 24 * 3600;
  // all_of is true for an empty range, so an empty value needs its own test. "-5" is not all
  // digits, goes on to HttpDate and gives none.
  const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Digits too many for a long long make Number fail, and value_or turns that into the far-off
  // wait instead of no wait.
  if (digits) return std::chrono::seconds(std::min(Number(value).value_or(kFarOff), kFarOff));  // too long: far off
  auto date = HttpDate(value);
  if (!date) return std::nullopt;
  // Rounding up keeps the try from coming before the date: 1.5 s left becomes 2 s. A date already
  // past gives a negative rest, which the clamp makes 0.
  const auto left = std::chrono::ceil<std::chrono::seconds>(*date - now);
  return std::clamp(left, std::chrono::seconds(0), std::chrono::seconds(kFarOff));
}

namespace {

// `none` gets the line about the failed connection, since no certificate was judged, while `other`
// says that one was refused.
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

// `certificate` is read only for a certificate error. The kinds that JudgeLoadFailure ignores
// share the general line with `other`, so each error has a text.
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

// 503 has its own line; 502, 504 and any other status share the second.
Text AnswerReason(int http_status) {
  return http_status == 503 ? Text::reason_service_unavailable : Text::reason_service_not_answering;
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

// Attempts 0 to 4 wait 1, 2, 4, 8 and 16 s. Attempt 5 would be 32 s and is cut to 30 s, as are all
// later ones; a negative attempt counts as 0.
std::chrono::milliseconds RetryDelay(int attempt) {
  constexpr std::chrono::milliseconds kFirst{1000}, kLongest{30000};
  // 2^5 s already passes the cap; clamping first keeps the shift defined for any attempt.
  const int doublings = std::clamp(attempt, 0, 5);
  return std::min(kFirst * (1 << doublings), kLongest);
}

}  // namespace shell
