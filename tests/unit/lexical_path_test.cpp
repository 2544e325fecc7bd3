/*
 * Exercises path functions that work on text alone: the rules come from the Style argument, not
 * from the host system, and no path named here has to exist. One table sends each input through
 * normalising, splitting and classifying, and the other tests cover roots and joining. Inputs are
 * often untidy while the expected results are in normal form, so callers need not normalise first.
 */
#include "shell/core/lexical_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::lexical_path::Style;
namespace lp = shell::lexical_path;

struct NormalCase {
  Style style;
  std::string in, normal, parent, name, extension;
  // Two flags, because a Windows path can be neither: "C:a" still depends on the drive's current
  // folder, and "\\a" on the current drive.
  bool absolute, relative;
};

// Both spellings are checked on every build: the Windows executable only runs under a
// Windows loader, but its path rules are ours and must hold here too.
TEST(LexicalPath, TakesPathsApartLikeTheSystem) {
  // A ".." is dropped at a root ("/../x" gives "/x") but kept at the start of a relative path,
  // where nothing cancels it. Only the last dot starts an extension, and the leading dot of
  // ".bashrc" does not. Under posix a backslash is an ordinary character of a name.
  const NormalCase cases[] = {
      // style         input                 normal          parent        name      ext     absolute  relative
      {Style::posix, "/a/./b//c/../d/", "/a/b/d", "/a/b", "d", "", true, false},
      {Style::posix, "", ".", ".", ".", "", false, true},
      {Style::posix, "a/..", ".", ".", ".", "", false, true},
      {Style::posix, "../../x", "../../x", "../..", "x", "", false, true},
      {Style::posix, "/../x", "/x", "/", "x", "", true, false},
      {Style::posix, "/", "/", "/", "", "", true, false},
      {Style::posix, "//", "/", "/", "", "", true, false},
      {Style::posix, "a\\b.tar.gz", "a\\b.tar.gz", ".", "a\\b.tar.gz", ".gz", false, true},
      {Style::posix, "x/.bashrc", "x/.bashrc", "x", ".bashrc", "", false, true},
      {Style::windows, "C:/Users/./me\\..\\you\\", "C:\\Users\\you", "C:\\Users", "you", "", true, false},
      {Style::windows, "C:\\", "C:\\", "C:\\", "", "", true, false},
      {Style::windows, "C:", "C:", "C:", "", "", false, false},
      {Style::windows, "C:a\\b.txt", "C:a\\b.txt", "C:a", "b.txt", ".txt", false, false},
      {Style::windows, "\\a", "\\a", "\\", "a", "", false, false},
      {Style::windows, "\\\\srv\\share\\d", "\\\\srv\\share\\d", "\\\\srv\\share", "d", "", true, false},
      {Style::windows, "C:\\..\\..\\x", "C:\\x", "C:\\", "x", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lp::Normalize(c.in, c.style), c.normal);
    EXPECT_EQ(lp::Parent(c.in, c.style), c.parent);
    EXPECT_EQ(lp::FileName(c.in, c.style), c.name);
    EXPECT_EQ(lp::Extension(c.in, c.style), c.extension);
    EXPECT_EQ(lp::IsAbsolute(c.in, c.style), c.absolute);
    EXPECT_EQ(lp::IsRelative(c.in, c.style), c.relative);
  }
}

TEST(LexicalPath, RootsAreTheirOwnParents) {
  EXPECT_TRUE(lp::IsRoot("/", Style::posix));
  // The normal form decides: "/a/.." comes down to "/", but "a/.." only to ".".
  EXPECT_TRUE(lp::IsRoot("/a/..", Style::posix));
  EXPECT_FALSE(lp::IsRoot("a/..", Style::posix));
  EXPECT_TRUE(lp::IsRoot("D:/", Style::windows));
  EXPECT_TRUE(lp::IsRoot("C:", Style::windows));
  EXPECT_FALSE(lp::IsRoot("C:\\x", Style::windows));
}

TEST(LexicalPath, JoinLetsARootedPartStartOver) {
  struct Case {
    Style style;
    // A Windows part with a drive but no root depends on the base: "C:y" continues "C:\\x" because
    // the drive is the same, and "D:y" replaces it. Joining "y" to a bare "C:" adds no separator,
    // since "C:\\y" would name the drive's root folder instead.
    std::string base, part, joined;
  } const cases[] = {
      {Style::posix, "", "a", "a"},
      {Style::posix, "/x", "a/b", "/x/a/b"},
      {Style::posix, "/x", "/y", "/y"},
      {Style::posix, "/x/", "", "/x"},
      {Style::windows, "C:\\x", "a/b", "C:\\x\\a\\b"},
      {Style::windows, "C:\\x", "D:\\y", "D:\\y"},
      {Style::windows, "C:\\x", "\\y", "C:\\y"},   // root folder of the same drive
      {Style::windows, "C:\\x", "D:y", "D:y"},     // another drive's current folder
      {Style::windows, "C:\\x", "C:y", "C:\\x\\y"},
      {Style::windows, "C:", "y", "C:y"},
      {Style::windows, "C:\\x", "\\\\srv\\s", "\\\\srv\\s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.part);
    EXPECT_EQ(lp::Join(c.base, c.part, c.style), c.joined);
    // The UTF-16 spelling follows the same rules (the cases are ASCII).
    const auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    EXPECT_EQ(lp::Join(wide(c.base), wide(c.part), c.style), wide(c.joined));
    EXPECT_EQ(lp::IsAbsolute(wide(c.part), c.style), lp::IsAbsolute(c.part, c.style));
  }
}

}  // namespace
