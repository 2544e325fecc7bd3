/*
 * Matches text against glob patterns that are checked once and then used without further errors.
 * Compile refuses a trailing escape and an unterminated class, and Matches and MatchClass rely on
 * that when they read past a backslash or look for a closing bracket. Compile and MatchClass must
 * therefore agree on where a class ends; a change to one needs the same change in the other.
 */
#include "shell/core/glob.h"

#include <vector>

namespace shell {
namespace {

// Matches one class starting at p[i] == '['; returns the index after ']' and whether c is in it.
std::size_t MatchClass(std::string_view p, std::size_t i, char c, bool& hit) {
  ++i;
  bool negate = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negate = true;
    ++i;
  }
  bool in = false;
  bool first = true;
  while (i < p.size() && (p[i] != ']' || first)) {
    first = false;
    char lo = p[i];
    if (lo == '\\' && i + 1 < p.size()) lo = p[++i];
    char hi = lo;
    // In "[a-z]" `lo` is 'a' and `hi` becomes 'z'. In "[a-]" the bracket after '-' ends the class,
    // so '-' is a plain member.
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      hi = p[i + 2];
      // The extra step counts the backslash, so that `i` ends on the escaped character.
      if (hi == '\\' && i + 3 < p.size()) hi = p[++i + 2];
      i += 2;
    }
    // Bytes compare unsigned, so ranges over non-ASCII bytes mean the same wherever char is signed.
    const auto u = static_cast<unsigned char>(c);
    // A reversed range such as "z-a" holds nothing.
    if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi)) in = true;
    ++i;
  }
  hit = in != negate;
  return i + 1;
}

}  // namespace

Result<GlobPattern> GlobPattern::Compile(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return MakeError("glob pattern ends with an escape");
      ++i;
    } else if (pattern[i] == '[') {
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) ++j;
      // A bracket in first place is a member, as `first` has it in MatchClass: "[]]" matches "]",
      // while "[]" is unterminated.
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') j += pattern[j] == '\\' ? 2 : 1;
      if (j >= pattern.size()) return MakeError("glob pattern has an unterminated class");
      i = j;
    }
  }
  return GlobPattern(std::string(pattern));
}

bool GlobPattern::Matches(std::string_view text) const {
  // Iterative matcher with one backtrack point per "*": linear in practice, no recursion.
  const std::string_view p = pattern_;
  std::size_t pi = 0, ti = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < text.size()) {
    if (pi < p.size()) {
      const char pc = p[pi];
      if (pc == '*') {
        star_p = ++pi;
        star_t = ti;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++ti;
        continue;
      }
      if (pc == '[') {
        bool hit = false;
        const std::size_t next = MatchClass(p, pi, text[ti], hit);
        if (hit) {
          pi = next;
          ++ti;
          continue;
        }
      } else {
        char lit = pc;
        std::size_t step = 1;
        if (pc == '\\') {
          lit = p[pi + 1];
          step = 2;
        }
        if (lit == text[ti]) {
          pi += step;
          ++ti;
          continue;
        }
      }
    }
    // On a mismatch the latest "*" takes one more character and matching resumes after it. With
    // "*ab" on "aab", 'b' fails against the second 'a', so the star takes the first 'a' and "ab"
    // then matches. Earlier stars need no retry, as the latest one can absorb whatever they would.
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace shell
