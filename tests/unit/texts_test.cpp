/*
 * Checks how an engine language tag selects the shell's language, and how Tr looks up a text and
 * fills its named placeholders from the given pairs.
 */
#include "shell/core/texts.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Texts, LanguageFollowsTheEngineLanguage) {
  struct Case {
    std::string_view engine;
    Language expected;
  };
  // Russian needs \"ru\" as the whole first subtag, in any case, followed by the end, - or _. So
  // \"rue\" and \"run-XX\" give English, the fallback for everything else.
  for (const Case& c : {Case{"ru-RU", Language::ru}, Case{"ru", Language::ru}, Case{"RU-ru", Language::ru},
                        Case{"ru_UA", Language::ru}, Case{"en-US", Language::en}, Case{"", Language::en},
                        Case{"r", Language::en}, Case{"rue", Language::en}, Case{"run-XX", Language::en},
                        Case{"de-DE", Language::en}, Case{"uk-UA", Language::en}})
    EXPECT_EQ(ShellLanguage(c.engine), c.expected) << c.engine;
}

TEST(Texts, EachTextHasItsLanguage) {
  EXPECT_EQ(Tr(Text::retry, Language::ru), "Повторить");
  EXPECT_EQ(Tr(Text::retry, Language::en), "Retry");
}

TEST(Texts, PlaceholdersAreFilledOnceAndUnknownOnesKept) {
  // Values are outside input (hosts, file names): never scanned for placeholders themselves.
  EXPECT_EQ(Tr(Text::permission_request, Language::ru, {{"host", "{what}.example"}, {"what", "уведомления"}}),
            "{what}.example запрашивает: уведомления");
  // No value is given for \"what\", so its placeholder stays visible.
  EXPECT_EQ(Tr(Text::permission_request, Language::en, {{"host", "a.example"}}), "a.example asks for: {what}");
}

}  // namespace
}  // namespace shell
