/*
 * Turns the engine's language tags into dictionary names. DictionaryName maps one tag, AddOnce
 * keeps the first of equal names, and so the order of preference survives. English is then added
 * at the end where the rule in SpellingLanguages asks for it.
 */
#include "shell/core/spelling.h"

#include <algorithm>
#include <string_view>

namespace shell {
namespace {

constexpr std::string_view kEnglish = "en_US", kRussian = "ru_RU";

// "sr-Latn-RS" gives "sr_RS"; a script or variant is no part of a dictionary's name.
std::string DictionaryName(std::string_view tag) {
  std::string language(tag.substr(0, tag.find('-')));
  std::string region;
  for (std::size_t at = tag.find('-'); at != std::string_view::npos;) {
    const std::size_t end = tag.find('-', at + 1);
    const std::string_view part = tag.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
    // Script subtags have four letters, so in "sr-Latn-RS" the length alone skips "Latn" and takes
    // "RS".
    if (part.size() == 2) region = part;
    at = end;
  }
  if (region.empty() && language == "ru") return std::string(kRussian);
  if (region.empty() && language == "en") return std::string(kEnglish);
  return region.empty() ? language : language + "_" + region;
}

void AddOnce(std::vector<std::string>& out, std::string name) {
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> SpellingLanguages(const std::vector<std::string>& engine_languages) {
  std::vector<std::string> out;
  for (const auto& tag : engine_languages) AddOnce(out, DictionaryName(tag));
  const auto language_of = [](std::string_view name) { return name.substr(0, name.find('_')); };
  // Only the first name decides: "ru" gives ru_RU, en_US, while "ru", "en-GB" gives ru_RU, en_GB,
  // and "de-DE", "ru" gets no English.
  const bool russian = !out.empty() && language_of(out.front()) == "ru";
  const bool english = std::any_of(out.begin(), out.end(), [&](const std::string& n) { return language_of(n) == "en"; });
  if (out.empty() || (russian && !english)) AddOnce(out, std::string(kEnglish));
  return out;
}

}  // namespace shell
