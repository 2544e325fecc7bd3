#include "shell/core/spelling.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Spelling, DictionariesFollowTheUserLanguages) {
  struct Case {
    std::vector<std::string> engine;
    std::vector<std::string> dictionaries;
  };
  const Case cases[] = {
      {{"ru-RU"}, {"ru_RU", "en_US"}},
      {{"ru"}, {"ru_RU", "en_US"}},
      {{"ru-UA", "en-GB"}, {"ru_UA", "en_GB"}},  // English already there: not added again
      {{"en-US"}, {"en_US"}},
      {{"en"}, {"en_US"}},
      {{"de-DE", "ru-RU"}, {"de_DE", "ru_RU"}},  // English goes with Russian first only
      {{"sr-Latn-RS"}, {"sr_RS"}},
      {{"uk"}, {"uk"}},
      {{"ru-RU", "ru"}, {"ru_RU", "en_US"}},  // one dictionary once
      {{}, {"en_US"}},  // "C": no language named
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpellingLanguages(c.engine), c.dictionaries) << ::testing::PrintToString(c.engine);
}

}  // namespace
}  // namespace shell
