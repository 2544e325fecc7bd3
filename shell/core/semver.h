// Semantic versions (semver.org 2.0.0): major.minor.patch[-pre][+build].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without "-"; empty when absent
  std::string build;  // without "+"; empty when absent

  std::string ToString() const;
  bool operator==(const Semver&) const = default;
};

// Strict parse: no leading zeros, no empty identifiers, numbers within 64 bits.
Result<Semver> ParseSemver(std::string_view text);

}  // namespace shell
