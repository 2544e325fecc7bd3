#include "shell/core/lexical_path.h"

#include <vector>

namespace shell::lexical_path {
namespace {

bool IsSeparator(char c, Style style) { return c == '/' || (style == Style::windows && c == '\\'); }

char Preferred(Style style) { return style == Style::windows ? '\\' : '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path taken apart: "C:" + "\" + {"a", "b"}.
struct Parts {
  std::string root_name;  // Windows only: "C:" or "\\server", in the preferred spelling
  bool root_directory = false;
  std::vector<std::string_view> elements;  // never empty strings
};

Parts Split(std::string_view path, Style style) {
  Parts parts;
  std::size_t i = 0;
  if (style == Style::windows) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
      parts.root_name = path.substr(0, 2);
      i = 2;
    } else if (path.size() >= 3 && IsSeparator(path[0], style) && IsSeparator(path[1], style) &&
               !IsSeparator(path[2], style)) {
      std::size_t end = 2;
      while (end < path.size() && !IsSeparator(path[end], style)) ++end;
      parts.root_name = "\\\\" + std::string(path.substr(2, end - 2));
      i = end;
    }
  }
  if (i < path.size() && IsSeparator(path[i], style)) parts.root_directory = true;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i], style)) ++i;
    const std::size_t start = i;
    while (i < path.size() && !IsSeparator(path[i], style)) ++i;
    if (i > start) parts.elements.push_back(path.substr(start, i - start));
  }
  return parts;
}

std::string Join(const Parts& parts, Style style) {
  std::string out = parts.root_name;
  if (parts.root_directory) out += Preferred(style);
  for (std::size_t k = 0; k < parts.elements.size(); ++k) {
    if (k > 0) out += Preferred(style);
    out += parts.elements[k];
  }
  return out;
}

Parts NormalParts(std::string_view path, Style style) {
  Parts parts = Split(path, style);
  std::vector<std::string_view> kept;
  for (std::string_view e : parts.elements) {
    if (e == ".") continue;
    if (e == "..") {
      if (!kept.empty() && kept.back() != "..") {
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

std::string OrDot(std::string s) { return s.empty() ? std::string(".") : s; }

}  // namespace

bool IsAbsolute(std::string_view path, Style style) {
  const Parts parts = Split(path, style);
  if (style == Style::posix) return parts.root_directory;
  return !parts.root_name.empty() && parts.root_directory;
}

std::string Join(std::string_view base, std::string_view part, Style style) {
  Parts b = Split(base, style);
  const Parts p = Split(part, style);
  const bool other_root = !p.root_name.empty() && p.root_name != b.root_name;
  if (IsAbsolute(part, style) || other_root || (style == Style::posix && p.root_directory)) return Join(p, style);
  if (p.root_directory) {
    b.root_directory = true;
    b.elements = p.elements;
  } else {
    b.elements.insert(b.elements.end(), p.elements.begin(), p.elements.end());
  }
  return Join(b, style);
}

std::string Normalize(std::string_view path, Style style) { return OrDot(Join(NormalParts(path, style), style)); }

bool IsRoot(std::string_view path, Style style) {
  const Parts parts = NormalParts(path, style);
  return parts.elements.empty() && (parts.root_directory || !parts.root_name.empty());
}

std::string Parent(std::string_view path, Style style) {
  Parts parts = NormalParts(path, style);
  if (!parts.elements.empty()) parts.elements.pop_back();
  return OrDot(Join(parts, style));
}

std::string FileName(std::string_view path, Style style) {
  const Parts parts = NormalParts(path, style);
  if (parts.elements.empty()) return (parts.root_directory || !parts.root_name.empty()) ? "" : ".";
  return std::string(parts.elements.back());
}

std::string Extension(std::string_view path, Style style) {
  const std::string name = FileName(path, style);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

}  // namespace shell::lexical_path
