/*
 * Parses and prints version texts. ParseSemver peels the text from the right, build metadata first
 * and then the pre-release, checks each with CheckIdentifiers, and gives the three numbers left to
 * ParseNumber. The first fault ends the parse and its Error goes up unchanged, so a Semver comes
 * back only when all its parts passed.
 */
#include "shell/core/semver.h"

#include <charconv>

namespace shell {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> ParseNumber(std::string_view part, std::string_view what) {
  if (part.empty()) return MakeError("empty " + std::string(what) + " version number");
  for (char c : part)
    if (!IsDigit(c)) return MakeError("invalid character in " + std::string(what) + " version number");
  // A lone "0" is a valid number; "01" is not.
  if (part.size() > 1 && part[0] == '0')
    return MakeError("leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  // Only digits get this far, so what can still fail is the range: 18446744073709551616 is one too
  // many.
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || ptr != part.data() + part.size())
    return MakeError(std::string(what) + " version number does not fit in 64 bits");
  return value;
}

// Dot-separated identifiers; numeric pre-release identifiers must not have leading zeros.
Result<void> CheckIdentifiers(std::string_view text, bool numeric_rule, std::string_view what) {
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Catches "a..b", and also "a.": there start equals the text's length, for which substr gives
    // an empty view.
    if (id.empty()) return MakeError("empty identifier in " + std::string(what));
    bool all_digits = true;
    for (char c : id) {
      if (!IsIdentChar(c)) return MakeError("invalid character in " + std::string(what));
      all_digits = all_digits && IsDigit(c);
    }
    // "1.0.0-01" is refused, while "1.0.0-0" and "1.0.0-0a" pass.
    if (numeric_rule && all_digits && id.size() > 1 && id[0] == '0')
      return MakeError("leading zero in numeric " + std::string(what) + " identifier");
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return Ok();
}

}  // namespace

std::string Semver::ToString() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<Semver> ParseSemver(std::string_view text) {
  if (text.empty()) return MakeError("empty version text");
  Semver v;
  std::string_view core = text;
  // The plus is cut off before the dash is looked for, as build metadata may hold dashes:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    // An empty build after a "+" fails here, so in a parsed Semver empty means absent.
    if (auto r = CheckIdentifiers(v.build, false, "build metadata"); !r) return r.error();
  }
  // Only the first dash separates: "1.0.0-a-b" gives the pre-release "a-b".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto r = CheckIdentifiers(v.pre, true, "pre-release"); !r) return r.error();
  }
  const auto d1 = core.find('.');
  // Without a first dot, d1 + 1 would wrap to 0, so the second search is skipped.
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return MakeError("version must have three dot-separated numbers");
  auto major = ParseNumber(core.substr(0, d1), "major");
  if (!major) return major.error();
  auto minor = ParseNumber(core.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.error();
  // A fourth number lands in this part, and its dot is refused as an invalid character.
  auto patch = ParseNumber(core.substr(d2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace shell
