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

TEST(LoadFailure, RetriesWaitTwiceAsLongEachTimeUpToHalfAMinute) {
  const milliseconds expected[] = {milliseconds(1000),  milliseconds(2000),  milliseconds(4000), milliseconds(8000),
                                   milliseconds(16000), milliseconds(30000), milliseconds(30000)};
  for (int attempt = 0; attempt < 7; ++attempt) EXPECT_EQ(RetryDelay(attempt), expected[attempt]) << attempt;
  EXPECT_EQ(RetryDelay(1000), milliseconds(30000));  // no overflow however long the service stays down
  EXPECT_EQ(RetryDelay(-1), milliseconds(1000));
}

}  // namespace
}  // namespace shell
