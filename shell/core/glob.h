// Glob patterns for window and view labels: "*" any run, "?" one character,
// "[abc]" / "[a-z]" / "[!a]" classes, "\\" escapes. Everything else is literal.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

class GlobPattern {
 public:
  // Checks the pattern once; an unterminated class or a trailing escape is an error.
  static Result<GlobPattern> Compile(std::string_view pattern);

  bool Matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }
  bool operator==(const GlobPattern& other) const { return pattern_ == other.pattern_; }

 private:
  explicit GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;
};

}  // namespace shell
