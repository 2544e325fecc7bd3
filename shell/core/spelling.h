// Which dictionaries check the spelling in a page's text fields.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Dictionary names ("ru_RU", "en_US") for the engine's languages (BCP 47 tags, preferred first):
// each tag's language and region, a bare "ru" or "en" with the region whose dictionary we ship,
// English after Russian for Russian users, who write English words too, and English when the
// locale names no language at all. A dictionary that is not installed is simply not used.
std::vector<std::string> SpellingLanguages(const std::vector<std::string>& engine_languages);

}  // namespace shell
