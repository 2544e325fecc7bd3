/*
 * Splits a path text into root name, root folder and elements, works on those parts and composes
 * them again in the style's preferred separator. Split and Compose are the two ends of Join,
 * Normalize and Parent; the questions about a path need only the parts. NormalParts adds the
 * resolving of "." and ".." between them, which Join and the absolute and relative tests leave
 * out. The elements are views into the caller's text, so that text must outlive the parts.
 */
#include "shell/core/lexical_path.h"

#include <vector>

namespace shell::lexical_path {
namespace {

// The rules hold for UTF-8 and for UTF-16 (the Windows API's own spelling) alike: every
// character they look at is ASCII.
template <class Char>
using View = std::basic_string_view<Char>;
template <class Char>
using Text = std::basic_string<Char>;

template <class Char>
bool IsSeparator(Char c, Style style) {
  return c == Char('/') || (style == Style::windows && c == Char('\\'));
}

template <class Char>
Char Preferred(Style style) {
  return style == Style::windows ? Char('\\') : Char('/');
}

template <class Char>
bool IsDriveLetter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

// A path taken apart: "C:" + "\" + {"a", "b"}.
template <class Char>
struct Parts {
  Text<Char> root_name;  // Windows only: "C:" or "\\server", in the preferred spelling
  bool root_directory = false;
  std::vector<View<Char>> elements;  // never empty strings
};

// Takes the root name first, then one root folder flag, then the elements. Windows `C:\a\\b/`
// gives "C:", a root folder and {"a", "b"}; `C:a` gives the same drive without the root folder. In
// posix style the root name stays empty and a backslash is an ordinary character.
template <class Char>
Parts<Char> Split(View<Char> path, Style style) {
  Parts<Char> parts;
  std::size_t i = 0;
  if (style == Style::windows) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == Char(':')) {
      parts.root_name = path.substr(0, 2);
      i = 2;
    } else if (path.size() >= 3 && IsSeparator(path[0], style) && IsSeparator(path[1], style) &&
               !IsSeparator(path[2], style)) {
      // Exactly two leading separators with a name after them mean a server. With a third one, as
      // in `\\\a`, the path falls through and gets a plain root folder.
      std::size_t end = 2;
      while (end < path.size() && !IsSeparator(path[end], style)) ++end;
      // The separators are written anew, so `//server` and `\\server` compare equal in JoinIn. The
      // share is not part of the root name: it becomes the first element.
      parts.root_name = Text<Char>(2, Char('\\'));
      parts.root_name += path.substr(2, end - 2);
      i = end;
    }
  }
  if (i < path.size() && IsSeparator(path[i], style)) parts.root_directory = true;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i], style)) ++i;
    // After a trailing separator `start` is already the end of the text, and the length test below
    // keeps an empty element out.
    const std::size_t start = i;
    while (i < path.size() && !IsSeparator(path[i], style)) ++i;
    if (i > start) parts.elements.push_back(path.substr(start, i - start));
  }
  return parts;
}

// No separator goes between a root name and the first element unless the root folder flag is set:
// "C:" with {"a"} must stay "C:a", since `C:\a` is another place.
template <class Char>
Text<Char> Compose(const Parts<Char>& parts, Style style) {
  Text<Char> out = parts.root_name;
  if (parts.root_directory) out += Preferred<Char>(style);
  for (std::size_t k = 0; k < parts.elements.size(); ++k) {
    if (k > 0) out += Preferred<Char>(style);
    out += parts.elements[k];
  }
  return out;
}

// Walks the elements with `kept` as a stack, where ".." takes back the element before it.
// "a/../../b" becomes "../b", while "/a/../../b" becomes "/b".
template <class Char>
Parts<Char> NormalParts(View<Char> path, Style style) {
  Parts<Char> parts = Split(path, style);
  std::vector<View<Char>> kept;
  for (View<Char> e : parts.elements) {
    if (e.size() == 1 && e[0] == Char('.')) continue;
    if (e.size() == 2 && e[0] == Char('.') && e[1] == Char('.')) {
      // A kept ".." cannot be taken back by the next one: "../.." means two folders up and must
      // keep both.
      if (!kept.empty() && !(kept.back().size() == 2 && kept.back()[0] == Char('.') && kept.back()[1] == Char('.'))) {
        kept.pop_back();
        continue;
      }
      if (parts.root_directory) continue;  // nothing lies above a root
    }
    kept.push_back(e);
  }
  parts.elements = std::move(kept);
  return parts;
}

template <class Char>
bool IsAbsoluteIn(View<Char> path, Style style) {
  const Parts<Char> parts = Split(path, style);
  if (style == Style::posix) return parts.root_directory;
  return !parts.root_name.empty() && parts.root_directory;
}

// The part either replaces the base whole, replaces all but its drive or server, or is appended.
// On Windows `C:\a` with "D:b" gives "D:b", with `\b` gives `C:\b`, and with "C:b" gives `C:\a\b`.
// Dots are not resolved: "/a" with "../b" gives "/a/../b".
template <class Char>
Text<Char> JoinIn(View<Char> base, View<Char> part, Style style) {
  Parts<Char> b = Split(base, style);
  const Parts<Char> p = Split(part, style);
  const bool other_root = !p.root_name.empty() && p.root_name != b.root_name;
  if (IsAbsoluteIn(part, style) || other_root || (style == Style::posix && p.root_directory))
    return Compose(p, style);
  // Only a Windows part with a root folder but no drive or server gets here; the other rooted
  // parts have returned above.
  if (p.root_directory) {
    b.root_directory = true;
    b.elements = p.elements;
  } else {
    b.elements.insert(b.elements.end(), p.elements.begin(), p.elements.end());
  }
  return Compose(b, style);
}

// "a/.." resolves to no elements and so to an empty text, which is spelled "." here to remain a
// usable path.
std::string OrDot(std::string s) { return s.empty() ? std::string(".") : s; }

}  // namespace

bool IsAbsolute(std::string_view path, Style style) { return IsAbsoluteIn(path, style); }
bool IsAbsolute(std::wstring_view path, Style style) { return IsAbsoluteIn(path, style); }

bool IsRelative(std::string_view path, Style style) {
  const Parts<char> parts = Split(path, style);
  return parts.root_name.empty() && !parts.root_directory;
}

std::string Join(std::string_view base, std::string_view part, Style style) { return JoinIn(base, part, style); }
std::wstring Join(std::wstring_view base, std::wstring_view part, Style style) { return JoinIn(base, part, style); }

std::string Normalize(std::string_view path, Style style) { return OrDot(Compose(NormalParts(path, style), style)); }

// Works on the resolved path, so "/a/.." is a root too.
bool IsRoot(std::string_view path, Style style) {
  const Parts<char> parts = NormalParts(path, style);
  return parts.elements.empty() && (parts.root_directory || !parts.root_name.empty());
}

std::string Parent(std::string_view path, Style style) {
  Parts<char> parts = NormalParts(path, style);
  if (!parts.elements.empty()) parts.elements.pop_back();
  return OrDot(Compose(parts, style));
}

std::string FileName(std::string_view path, Style style) {
  const Parts<char> parts = NormalParts(path, style);
  // No elements means either a root alone, which has no name, or a path that resolved to the
  // current folder.
  if (parts.elements.empty()) return (parts.root_directory || !parts.root_name.empty()) ? "" : ".";
  return std::string(parts.elements.back());
}

std::string Extension(std::string_view path, Style style) {
  const std::string name = FileName(path, style);
  // Without this test ".." would yield "." as its extension, because its last dot is not at the
  // start.
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

}  // namespace shell::lexical_path
