#include "shell/core/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void NoticeToStderr(std::string_view title, std::string_view message, std::string_view close) {
  std::fprintf(stderr, "notice[%.*s|%.*s|%.*s]\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(close.size()), close.data());
}

TEST(FatalDeathTest, AFatalErrorIsWrittenThenShownInTheUsersLanguageAndEndsWith101) {
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
        shell::SetFatalNotice(&NoticeToStderr);
        shell::ExitFatal("the profile folder is not writable");
      },
      ::testing::ExitedWithCode(101),
      "^the profile folder is not writable\n"
      "notice\\[Не удалось запустить Вельтарин\\|the profile folder is not writable\\|Закрыть\\]\n$");
}

TEST(FatalDeathTest, WithoutANoticeOnlyStandardErrorTells) {
  EXPECT_EXIT(shell::ExitFatal("no display"), ::testing::ExitedWithCode(101), "^no display\n$");
}

}  // namespace
