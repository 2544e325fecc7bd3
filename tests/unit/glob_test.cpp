/*
 * Compiles each pattern and matches it against the whole of a text, so "main" does not match
 * "main2". Compile can refuse a pattern, which is kept apart from a failed match: the table holds
 * only patterns that must compile, and the refusals have a test of their own.
 */
#include "shell/core/glob.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Glob, MatchesTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},      {"main", "Main", false},     {"main", "main2", false},
      {"main", "", false},         {"*", "", true},             {"*", "anything", true},
      {"m*n", "main", true},       {"m*n", "mains", false},     {"m?in", "main", true},
      {"[mn]ain", "nain", true},   {"[!m]ain", "main", false},  {"[a-c]x", "bx", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"\\*", "*", true},          {"\\*", "a", false},
      // Classes compare bytes unsigned: a range up to a non-ASCII byte covers the bytes below it.
      {"[a-\xe3]", "\xc0", true},  {"[\x01-\x7f]", "\xc0", false},
  };
  for (const auto& c : cases) {
    auto p = GlobPattern::Compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(p->Matches(c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(Glob, RefusesMalformedPatterns) {
  // An unclosed class, and a final backslash with nothing left to escape.
  EXPECT_FALSE(GlobPattern::Compile("[abc"));
  EXPECT_FALSE(GlobPattern::Compile("abc\\"));
}

}  // namespace
}  // namespace shell
