/*
 * Checks how the program ends when it cannot go on: the message goes to standard error, then a
 * notice is shown if one is set, and the exit code is 101. ExitFatal ends the process, so its
 * tests are death tests that match a child's output and exit code.
 */
#include "shell/core/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Puts all the notice's fields on one line of standard error, so a single pattern can check their
// content and that they follow the message.
void NoticeToStderr(const shell::FatalNoticeTexts& t) {
  const std::string line = "notice[" + std::string(t.title) + "|" + std::string(t.sentence) + "|" +
                           std::string(t.advice) + "|" + std::string(t.details_label) + ": " +
                           std::string(t.details) + "|" + std::string(t.close) + "]\n";
  std::fputs(line.c_str(), stderr);
}

TEST(FatalDeathTest, AFatalErrorIsWrittenThenShownInTheUsersLanguageAndEndsWith101) {
  // The locale and the notice are set inside the statement, which runs in the child, so they do
  // not leak into the next test, which needs no notice set.
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
        shell::SetFatalNotice(&NoticeToStderr);
        shell::ExitFatal("cannot use the browser profile folder `/p`: Read-only file system",
                         shell::Fault::profile_read_only);
      },
      ::testing::ExitedWithCode(101),
      "^cannot use the browser profile folder `/p`: Read-only file system\n"
      "notice\\[Не удалось запустить Вельтарин\\|"
      "Папка, в которой Вельтарин хранит ваши данные, находится на диске, доступном только для чтения.\\|"
      "Сделайте диск доступным для записи или обратитесь к администратору, затем запустите Вельтарин снова.\\|"
      "Подробности: cannot use the browser profile folder `/p`: Read-only file system\\|Закрыть\\]\n$");
}

TEST(FatalDeathTest, WithoutANoticeOnlyStandardErrorTells) {
  EXPECT_EXIT(shell::ExitFatal("no display"), ::testing::ExitedWithCode(101), "^no display\n$");
}

TEST(Fatal, EachFaultHasASentenceAndAdviceOfItsOwn) {
  // Sentences and advice share one set, so the eight faults must give sixteen different texts. A
  // new fault has to be added to the list by hand.
  std::set<shell::Text> seen;
  for (shell::Fault fault : {shell::Fault::unknown, shell::Fault::profile_read_only, shell::Fault::profile_no_access,
                             shell::Fault::profile_not_a_folder, shell::Fault::profile_of_another_user,
                             shell::Fault::profile_link_broken, shell::Fault::disk_full,
                             shell::Fault::instance_not_answering}) {
    const shell::FaultTexts texts = shell::TextsForFault(fault);
    EXPECT_TRUE(seen.insert(texts.sentence).second) << static_cast<int>(fault);
    EXPECT_TRUE(seen.insert(texts.advice).second) << static_cast<int>(fault);
  }
}

}  // namespace
