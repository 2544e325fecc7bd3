/*
 * Checks the rules that decide what a failed or unsatisfactory load means and how long to wait
 * before trying again. Engine errors go through JudgeLoadFailure and HTTP statuses through
 * JudgeAnswer, and both end in a LoadVerdict. ParseRetryAfter turns a header value into seconds,
 * which RetryWait weighs against the doubling RetryDelay. The tables share no state, and the
 * current time is passed in, so no test waits on a real clock.
 */
#include "shell/core/load_failure.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using std::chrono::milliseconds;

TEST(LoadFailure, WhatCountsAsAFailure) {
  struct Case {
    LoadError error;
    LoadVerdict verdict;
  };
  // Each row spells out Case because a range-for over a braced list must deduce one element type
  // from it.
  for (const Case& c : {
           // A newer navigation, a download and a page the service rendered itself are no failures.
           Case{LoadError::cancelled, LoadVerdict::ignore},
           Case{LoadError::handed_off, LoadVerdict::ignore},
           Case{LoadError::http_status, LoadVerdict::ignore},
           Case{LoadError::connection_refused, LoadVerdict::unavailable},
           Case{LoadError::connection_reset, LoadVerdict::unavailable},
           Case{LoadError::host_not_found, LoadVerdict::unavailable},
           Case{LoadError::network_down, LoadVerdict::unavailable},
           Case{LoadError::timed_out, LoadVerdict::unavailable},
           Case{LoadError::bad_response, LoadVerdict::unavailable},
           Case{LoadError::other, LoadVerdict::unavailable},
           // Shown, never retried by itself and never let through.
           Case{LoadError::certificate, LoadVerdict::insecure},
       })
    EXPECT_EQ(JudgeLoadFailure(c.error), c.verdict) << static_cast<int>(c.error);
}

// The delay is one second doubled once per earlier attempt: attempt 4 gives 16 s, attempt 5 would
// give 32 s and is cut to 30 s.
TEST(LoadFailure, RetriesWaitTwiceAsLongEachTimeUpToHalfAMinute) {
  const milliseconds expected[] = {milliseconds(1000),  milliseconds(2000),  milliseconds(4000), milliseconds(8000),
                                   milliseconds(16000), milliseconds(30000), milliseconds(30000)};
  for (int attempt = 0; attempt < 7; ++attempt) EXPECT_EQ(RetryDelay(attempt), expected[attempt]) << attempt;
  EXPECT_EQ(RetryDelay(1000), milliseconds(30000));  // no overflow however long the service stays down
  // A negative attempt counts as the first one, so the delay does not drop below a second.
  EXPECT_EQ(RetryDelay(-1), milliseconds(1000));
}

TEST(LoadFailure, OnlyAGatewaysAnswerForTheServiceMeansItIsUnavailable) {
  struct Case {
    int status;
    // A gateway status counts as unavailable only when this is true; the same 502 from elsewhere
    // is ignored.
    bool from_service;
    LoadVerdict verdict;
  };
  // 501 and 505 pin both ends of the range 502 to 504, and status 0 is what a load committed
  // without a status carries.
  for (const Case& c : {
           Case{502, true, LoadVerdict::unavailable},
           Case{503, true, LoadVerdict::unavailable},
           Case{504, true, LoadVerdict::unavailable},
           // The service's own answers, errors included, are its pages.
           Case{200, true, LoadVerdict::ignore},
           Case{404, true, LoadVerdict::ignore},
           Case{429, true, LoadVerdict::ignore},
           Case{500, true, LoadVerdict::ignore},
           Case{501, true, LoadVerdict::ignore},
           Case{505, true, LoadVerdict::ignore},
           Case{0, true, LoadVerdict::ignore},
           // Another site's gateway is that site's business.
           Case{502, false, LoadVerdict::ignore},
           Case{503, false, LoadVerdict::ignore},
       })
    EXPECT_EQ(JudgeAnswer(c.status, c.from_service), c.verdict) << c.status << " " << c.from_service;
  // 503 has a reason of its own, while 502 and 504 share one.
  EXPECT_EQ(AnswerReason(503), Text::reason_service_unavailable);
  EXPECT_EQ(AnswerReason(502), Text::reason_service_not_answering);
  EXPECT_EQ(AnswerReason(504), Text::reason_service_not_answering);
}

// The wait is the longer of RetryDelay and the header's value, with the header cut to
// kRetryAfterLongest first. At attempt 5 the own delay of 30 s beats a header of 10 s; at attempt
// 0 a header of 20 s beats 1 s.
TEST(LoadFailure, RetryAfterIsHonouredWithinItsBound) {
  using std::chrono::seconds;
  struct Case {
    int attempt;
    std::optional<seconds> retry_after;
    seconds wait;
  };
  for (const Case& c : {
           Case{0, std::nullopt, seconds(1)},
           Case{3, std::nullopt, seconds(8)},
           Case{0, seconds(20), seconds(20)},   // asked for longer: never sooner than asked
           Case{5, seconds(10), seconds(30)},   // our own wait is longer already
           Case{0, seconds(0), seconds(1)},
           Case{0, seconds(86400), kRetryAfterLongest},  // a day: not before the bound
       })
    EXPECT_EQ(RetryWait(c.attempt, c.retry_after), c.wait) << c.attempt;
}

// A date becomes its distance from `now`: 08:50:07 less 08:49:37 is 30 s, and a past date gives
// zero, not a negative wait.
TEST(LoadFailure, RetryAfterReadsSecondsAndHttpDates) {
  using std::chrono::seconds;
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::chrono::system_clock::time_point now{seconds(784111777)};
  struct Case {
    std::string_view value;
    // Empty means the value could not be read, which is kept apart from a readable zero.
    std::optional<seconds> wait;
  };
  for (const Case& c : {
           // Spaces and tabs around the digits are dropped, and a number too large to hold stops
           // at ten years of 365 days, 315,360,000 s.
           Case{"120", seconds(120)},
           Case{" 7\t", seconds(7)},
           Case{"0", seconds(0)},
           Case{"99999999999999999999999", seconds(10LL * 365 * 24 * 3600)},  // far off, not an overflow
           Case{"Sun, 06 Nov 1994 08:50:07 GMT", seconds(30)},
           Case{"Mon, 07 Nov 1994 08:49:37 GMT", seconds(86400)},
           Case{"Sun, 06 Nov 1994 08:00:00 GMT", seconds(0)},  // already past
           Case{"-5", std::nullopt},
           Case{"1.5", std::nullopt},
           Case{"", std::nullopt},
           Case{"soon", std::nullopt},
           Case{"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
           Case{"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
       })
    EXPECT_EQ(ParseRetryAfter(c.value, now), c.wait) << c.value;
}

}  // namespace
}  // namespace shell
