// What counts when a load or the page's process fails, and what follows: which of the shell's
// pages, which reason line, how soon to try again. Pure rules; LoadRecovery applies them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/texts.h"

namespace shell {

// Why a load of the top frame ended without a page, in terms every engine can be mapped to.
enum class LoadError {
  cancelled,           // a newer navigation or a stop replaced it
  handed_off,          // it became a download, or the engine was told to ignore it
  http_status,         // the server answered with an error status and a page of its own
  connection_refused,  // nothing listens at the address
  connection_reset,    // the connection was closed, aborted or reset midway
  host_not_found,      // the name did not resolve
  network_down,        // no route to the host, or no network at all
  timed_out,
  certificate,         // the TLS certificate or handshake was refused
  bad_response,        // what came back was not HTTP the engine could read
  other,
};

// What the engine held against a service's certificate; none when the secure connection failed
// before any certificate was judged (a failed handshake).
enum class CertificateProblem { none, untrusted, wrong_host, expired, not_yet_valid, revoked, insecure, other };

// What the answer to the top document's load said, as far as the shell cares.
struct LoadResponse {
  int http_status = 0;                             // 0 when the address is not HTTP
  std::optional<std::chrono::seconds> retry_after;  // the answer's Retry-After, when it gave one
};

// One failed load of the top frame, as a backend reports it.
struct LoadFailure {
  std::string url;                                        // the address that failed to load
  LoadError error = LoadError::other;
  CertificateProblem certificate = CertificateProblem::none;  // for LoadError::certificate
  std::string detail;                                     // the engine's own words, for the log only
  LoadResponse answer;                                    // for LoadError::http_status
};

// Why the view's content process went away.
enum class ProcessExit {
  crashed,           // it crashed or was killed from outside
  out_of_memory,     // it went over the engine's memory limit, or the system's
  ended_on_request,  // the shell ended it (the person chose to reload an unresponsive page)
  other,
};

// What the shell does about a failed load.
enum class LoadVerdict {
  ignore,       // not a failure: the engine or the service shows what there is
  unavailable,  // the "service unavailable" page, trying again by itself
  insecure,     // the same page with the certificate's reason; never retried by itself
};

LoadVerdict JudgeLoadFailure(LoadError error);

// What the shell does about an answer to the top document that did arrive: a gateway's 502, 503
// or 504 for the service's own address means the service behind it is unavailable; any other
// status, and any answer from elsewhere, is the page's own to show.
LoadVerdict JudgeAnswer(int http_status, bool from_service);

// The wait before the next automatic try after `attempt` tries: RetryDelay, or the answer's
// Retry-After when that asks for longer, up to kRetryAfterLongest: a hostile or careless value must
// not keep a recovered service away for hours.
std::chrono::seconds RetryWait(int attempt, std::optional<std::chrono::seconds> retry_after);
inline constexpr std::chrono::seconds kRetryAfterLongest{120};

// A Retry-After value (seconds, or an HTTP date) as the wait from `now`; none when it is neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

// The one plain line that says why, for the shell's pages.
Text FailureReason(const LoadFailure& failure);
Text AnswerReason(int http_status);
Text ExitReason(ProcessExit exit);

// How long to wait before the `attempt`-th automatic try (from 0): 1 s, doubling, at most 30 s.
std::chrono::milliseconds RetryDelay(int attempt);

// The page's process ending again this soon after the last time leaves the page standing.
inline constexpr std::chrono::seconds kCrashLoopWindow{60};
// Time the person gets to read the "page stopped working" page, once it is up, before the
// automatic reload.
inline constexpr std::chrono::seconds kReloadAfterCrash{2};
// A load that has drawn nothing this long gets the slow-service line.
inline constexpr std::chrono::seconds kSlowLoad{5};
// A load that has had no answer this long, while no page of the service stands in the view, ends
// with the "service unavailable" page: a service that accepts and never answers would otherwise
// leave nothing but the slow line, for as long as the engine cares to wait.
inline constexpr std::chrono::seconds kNoAnswerDeadline{30};
// How long the engine must keep calling the page unresponsive before the shell offers a way out
// (the engine itself waits a few seconds before it says so); and how long "Wait" waits.
inline constexpr std::chrono::seconds kUnresponsiveGrace{2};
inline constexpr std::chrono::seconds kWaitBeforeAskingAgain{10};

}  // namespace shell
