/*
 * Follows downloads from the text of a row to the closing of a window that still has some running.
 * The first tests call the presenting functions directly; the next ones drive a DownloadList,
 * where a download starts with a cancel callback, takes progress and ends once, and its row stays
 * until the hide delay clears the list. The last tests send close requests through the whole
 * application. Time and posted tasks move only when a test advances the fake backend, so delays
 * are checked to the millisecond and work left for the loop can be told from work done at once.
 */
#include "shell/core/downloads.h"

#include <gtest/gtest.h>

#include "context/context.h"
#include "src/lib/app_lib.h"
#include "tests/unit/fake_backend.h"
#include "veltarin/identity.h"

namespace shell {
namespace {

using testing::FakeBackend;
using State = DownloadRow::State;

TEST(Downloads, SizesReadInPowersOfAThousand) {
  struct Case {
    std::uint64_t bytes;
    std::string_view en, ru;
  };
  // The unit is chosen after rounding to one decimal: 999'949 bytes still read 999.9 kB, while
  // 999'950 would round to 1000.0 kB and so become 1.0 MB. GB is the largest unit, hence 2000.0
  // GB. Russian takes a decimal comma along with its own unit names.
  const Case cases[] = {
      {0, "0 B", "0 Б"},
      {999, "999 B", "999 Б"},
      {1000, "1.0 kB", "1,0 КБ"},
      {1499, "1.5 kB", "1,5 КБ"},
      {999'949, "999.9 kB", "999,9 КБ"},
      {999'950, "1.0 MB", "1,0 МБ"},
      {52'428'800, "52.4 MB", "52,4 МБ"},
      {209'715'200, "209.7 MB", "209,7 МБ"},
      {5'000'000'000, "5.0 GB", "5,0 ГБ"},
      {2'000'000'000'000, "2000.0 GB", "2000,0 ГБ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes, Language::en), c.en);
    EXPECT_EQ(FormatSize(c.bytes, Language::ru), c.ru);
  }
}

TEST(Downloads, EachStateShowsItsProgressReasonAndButtons) {
  using A = DownloadAction;
  struct Case {
    State state;
    std::uint64_t received, total;
    std::optional<DownloadFailure> failure;
    std::optional<double> fraction;
    std::string_view status;
    std::vector<std::pair<A, std::string>> buttons;
  };
  const std::vector<std::pair<A, std::string>> cancel{{A::cancel, "Отмена"}};
  // The fraction is kept to thousandths, so 1 of 3 is exactly 0.333 and can be compared with ==.
  // Only a running row with a known total has one. Failed rows offer no buttons.
  const Case cases[] = {
      {State::running, 25'000'000, 50'000'000, {}, 0.5, "25,0 МБ из 50,0 МБ", cancel},
      {State::running, 1, 3, {}, 0.333, "1 Б из 3 Б", cancel},
      // More than announced (a compressed transfer) fills the bar and goes no further.
      {State::running, 70'000, 50'000, {}, 1.0, "70,0 КБ из 50,0 КБ", cancel},
      // Without a size the bar has no fraction to show.
      {State::running, 1'500, 0, {}, std::nullopt, "1,5 КБ", cancel},
      {State::done, 50'000'000, 50'000'000, {}, std::nullopt, "Завершено, 50,0 МБ",
       {{A::open, "Открыть"}, {A::show_in_folder, "Показать в папке"}}},
      {State::failed, 10, 100, DownloadFailure::network, std::nullopt, "Соединение прервалось, файл не загружен", {}},
      {State::failed, 10, 100, DownloadFailure::cancelled, std::nullopt, "Отменено", {}},
      {State::failed, 0, 0, DownloadFailure::folder, std::nullopt, "Не удалось создать папку /home/u/<Загрузки>", {}},
      {State::failed, 0, 0, DownloadFailure::no_free_name, std::nullopt, "Все имена для этого файла в папке заняты", {}},
      {State::failed, 0, 0, DownloadFailure::write, std::nullopt, "Не удалось записать файл", {}},
  };
  for (const Case& c : cases) {
    // The folder goes in with every case but appears only in the text of the folder failure, with
    // its angle brackets as they are, not escaped as markup.
    const DownloadRow row =
        PresentDownload(c.state, "Счёт-001.pdf", c.received, c.total, c.failure, "/home/u/<Загрузки>", Language::ru);
    EXPECT_EQ(row.name, "Счёт-001.pdf");
    EXPECT_EQ(row.fraction, c.fraction) << c.status;
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.buttons, c.buttons) << c.status;
  }
  const DownloadRow english = PresentDownload(State::running, "a", 500, 1000, {}, "", Language::en);
  EXPECT_EQ(english.status, "500 B of 1.0 kB");
  EXPECT_EQ(english.buttons, (std::vector<std::pair<A, std::string>>{{A::cancel, "Cancel"}}));
}

TEST(Downloads, AFinishedTransferWithFewerBytesThanAnnouncedIsIncomplete) {
  struct Case {
    std::uint64_t received, announced;
    bool encoded, missing;
  };
  // Bytes are missing only when a length was announced, the transfer was not encoded, and fewer
  // arrived: 1'000'000 of 1'500'000 is short, 999 of 1'000 encoded is not.
  const Case cases[] = {
      {1'000'000, 1'500'000, false, true},
      {1'500'000, 1'500'000, false, false},
      {0, 1, false, true},
      {2'000, 1'000, false, false},  // more than announced is the engine's to judge
      {1'000, 0, false, false},      // nothing announced: nothing to compare
      // Decoded gzip may come out shorter than the bytes on the wire.
      {999, 1'000, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MissingBytes(c.received, c.announced, c.encoded), c.missing) << c.received << " of " << c.announced;
}

// A list on the fake loop, with what its observer heard.
struct ListFixture {
  // The backend has to be declared before the list, which is built on it: members are constructed
  // in this order and destroyed in reverse, so the list never outlives its loop.
  FakeBackend backend;
  DownloadList list{backend};
  std::vector<DownloadList::Id> changes;
  int cleared = 0;
  ListFixture() {
    list.SetLanguage(Language::ru);
    // The first callback hears the id of each row that changed, the second that the whole list was
    // cleared.
    list.SetObserver([this](DownloadList::Id id) { changes.push_back(id); }, [this] { ++cleared; });
  }
};

TEST(Downloads, TheObserverHearsOnlyWhatAPersonCouldSee) {
  ListFixture f;
  int cancelled = 0;
  // Starting a download is itself a change, since a new row appears.
  const auto id = f.list.Start("a.bin", [&] { ++cancelled; });
  EXPECT_EQ(f.changes.size(), 1u);
  // 10'000 of 50'000'000 is 0.0002, which is 0 in thousandths, but the text moves on from "0 Б",
  // so the observer is told. One byte more changes neither and stays silent.
  f.list.Progress(id, 10'000, 50'000'000);
  EXPECT_EQ(f.changes.size(), 2u);
  // Neither the text nor the bar's thousandth changes.
  f.list.Progress(id, 10'001, 50'000'000);
  EXPECT_EQ(f.changes.size(), 2u);
  // 10'000'000 of 50'000'000 is 0.2, a change in both bar and text.
  f.list.Progress(id, 10'000'000, 50'000'000);
  EXPECT_EQ(f.changes.size(), 3u);
  EXPECT_EQ(f.list.Row(id)->fraction, 0.2);

  f.list.Finish(id, "/dl/a.bin");
  EXPECT_EQ(f.changes.size(), 4u);
  EXPECT_EQ(f.list.Row(id)->state, State::done);
  EXPECT_EQ(f.list.Row(id)->path, "/dl/a.bin");
  // An end is final: a late failure or cancel changes nothing.
  f.list.Fail(id, DownloadFailure::network);
  f.list.Cancel(id);
  f.list.Progress(id, 1, 2);
  EXPECT_EQ(f.list.Row(id)->state, State::done);
  EXPECT_EQ(f.changes.size(), 4u);
  // Cancelling a finished download must not reach the engine's cancel callback either.
  EXPECT_EQ(cancelled, 0);
}

TEST(Downloads, AFileThatCannotBeOpenedSaysWhyAndKeepsItsFolder) {
  ListFixture f;
  const auto running = f.list.Start("r.bin", [] {});
  // Only a finished download can fail to open. A running one ignores the report and keeps its
  // progress text.
  f.list.OpenFailed(running, OpenFailure::no_application);  // nothing to open yet
  EXPECT_EQ(f.list.Row(running)->status, "0 Б");
  const auto id = f.list.Start("a.zip", [] {});
  f.list.Finish(id, "/dl/a.zip");
  // Counted after the finish, so that the next check sees only the change made by the failed
  // opening.
  const auto heard = f.changes.size();

  f.list.OpenFailed(id, OpenFailure::no_application);
  EXPECT_EQ(f.changes.size(), heard + 1);
  // The open button goes, as it has just failed, while the folder button stays because the file is
  // still there under its path.
  const std::vector<std::pair<DownloadAction, std::string>> folder_only{
      {DownloadAction::show_in_folder, "Показать в папке"}};
  EXPECT_EQ(f.list.Row(id)->status, "Нет приложения для этого файла");
  EXPECT_EQ(f.list.Row(id)->buttons, folder_only);
  EXPECT_EQ(f.list.Row(id)->path, "/dl/a.zip");

  // A later attempt may fail for another reason, and the newest one replaces the text.
  f.list.OpenFailed(id, OpenFailure::failed);
  EXPECT_EQ(f.list.Row(id)->status, "Не удалось открыть файл");
  EXPECT_EQ(PresentDownload(State::done, "a.zip", 1, 1, {}, "", Language::en, OpenFailure::no_application).status,
            "No application for this file");
}

// The hide delay runs from the end of the last running download, and a start in between calls it
// off. Clearing drops the rows, so an id from before then finds nothing.
TEST(Downloads, TheListHidesAWhileAfterTheLastDownloadEnds) {
  ListFixture f;
  const auto a = f.list.Start("a", [] {});
  const auto b = f.list.Start("b", [] {});
  f.list.Finish(a, "/dl/a");
  // Twice the delay passes after a has ended, which would clear the list if b did not hold it.
  f.backend.AdvanceForTesting(DownloadList::kHideAfter * 2);
  EXPECT_TRUE(f.list.shown()) << "b still runs";

  f.list.Fail(b, DownloadFailure::network);
  f.backend.AdvanceForTesting(DownloadList::kHideAfter - std::chrono::milliseconds(1));
  EXPECT_TRUE(f.list.shown());
  // A new download in the meantime starts the wait again once it ends.
  const auto c = f.list.Start("c", [] {});
  // The old wait had one millisecond left. Had it survived the start of c, it would have run out
  // here and cleared the list under a running download.
  f.backend.AdvanceForTesting(DownloadList::kHideAfter);
  EXPECT_EQ(f.cleared, 0);
  f.list.Finish(c, "/dl/c");
  f.backend.AdvanceForTesting(DownloadList::kHideAfter);
  EXPECT_EQ(f.cleared, 1);
  EXPECT_FALSE(f.list.shown());
  EXPECT_FALSE(f.list.Row(a));
}

// While held, the list stays however long ago its downloads ended. Letting go starts the full
// delay afresh instead of resuming what was left of it.
TEST(Downloads, ThePointerHoldsTheListUntilItLeaves) {
  ListFixture f;
  const auto a = f.list.Start("a", [] {});
  f.list.Hold(true);
  f.list.Finish(a, "/dl/a");
  f.backend.AdvanceForTesting(DownloadList::kHideAfter * 3);
  EXPECT_TRUE(f.list.shown());
  f.list.Hold(false);
  f.backend.AdvanceForTesting(DownloadList::kHideAfter - std::chrono::milliseconds(1));
  EXPECT_TRUE(f.list.shown());
  // Holding again with a millisecond to go must stop the pending wait, or the list would vanish
  // under the pointer.
  f.list.Hold(true);
  f.backend.AdvanceForTesting(DownloadList::kHideAfter);
  EXPECT_TRUE(f.list.shown());
  f.list.Hold(false);
  f.backend.AdvanceForTesting(DownloadList::kHideAfter);
  EXPECT_EQ(f.cleared, 1);
}

TEST(Downloads, ClosingAsksWhileOneRunsAndWaitsForTheCancelledToEnd) {
  ListFixture f;
  auto state = std::make_shared<testing::FakeWindowState>();
  testing::FakeNativeWindow native(state);
  std::vector<bool> answers;
  // The second argument tells whether there is a user to ask. The callback gets true when closing
  // may go on and false when the window stays.
  const auto check = [&] { f.list.CheckBeforeClosing(native, true, [&](bool go_on) { answers.push_back(go_on); }); };
  check();
  EXPECT_EQ(answers, std::vector<bool>{true}) << "nothing runs: closing goes on";
  EXPECT_TRUE(state->bars.empty());

  std::vector<DownloadList::Id> cancelled;
  // Declared ahead of the starts because the cancel callbacks capture them by reference and read
  // them later, once Start has returned the ids.
  DownloadList::Id a = 0, b = 0, c = 0;
  a = f.list.Start("a", [&] { cancelled.push_back(a); });
  // One engine reports the end from inside the cancel call.
  b = f.list.Start("b", [&] {
    cancelled.push_back(b);
    // The row ends while the list is still working through its cancellations, so that pass has to
    // bear a change of state from inside its own callback.
    f.list.Fail(b, DownloadFailure::cancelled);
  });
  c = f.list.Start("c", [&] { cancelled.push_back(c); });
  // A finished row remains in the list but does not count as running: c must not show up among the
  // cancelled ones.
  f.list.Finish(c, "/dl/c");

  // Nobody to ask (a signal): closing goes on, and the view's end stops them.
  answers.clear();
  f.list.CheckBeforeClosing(native, false, [&](bool go_on) { answers.push_back(go_on); });
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_TRUE(state->bars.empty());

  answers.clear();
  check();
  ASSERT_EQ(state->BarText(BarSlot::close_question), "Загрузка не завершена. Закрыть и прервать?");
  EXPECT_EQ(state->bars.at(BarSlot::close_question).buttons,
            (std::vector<std::string>{"Прервать и закрыть", "Продолжить загрузку"}));
  EXPECT_TRUE(answers.empty()) << "the user decides";
  // Buttons are numbered in the order shown: 0 stops the downloads and closes, 1 keeps them.
  state->Press(BarSlot::close_question, 1);
  EXPECT_EQ(answers, std::vector<bool>{false}) << "keep: the window stays";
  EXPECT_TRUE(cancelled.empty());

  answers.clear();
  check();
  state->Press(BarSlot::close_question, 0);
  EXPECT_EQ(cancelled, (std::vector<DownloadList::Id>{a, b}));
  // Gives an answer posted too early the chance to show itself. Though b has ended, a still holds
  // the closing back.
  f.backend.RunPostedTasks();
  EXPECT_TRUE(answers.empty()) << "a has not reported its end";
  f.list.Fail(a, DownloadFailure::cancelled);
  EXPECT_TRUE(answers.empty()) << "closing goes on from the loop, not from the engine's report";
  f.backend.RunPostedTasks();
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(f.list.Row(a)->status, "Отменено");
  // The grace period is the other way for the closing to go on. Letting it run out after the
  // answer shows that the callback is not called a second time.
  f.backend.AdvanceForTesting(DownloadList::kCancelGrace * 2);
  f.backend.RunPostedTasks();
  EXPECT_EQ(answers.size(), 1u);
}

// End decides between moving the file into place and removing it. A failure or a short transfer
// removes it without a move, and a failed move is followed by a removal. Without files neither
// step runs, and even a transfer that reports success then counts as a network failure.
TEST(Downloads, TheEndOfATransferPlacesTheFileOrLeavesNothing) {
  struct Case {
    const char* name;
    TransferEnd end;
    bool files;        // the backend made files for it
    bool move_works;
    State state;
    std::optional<DownloadFailure> failure;
    int moves, removals;
  };
  using F = DownloadFailure;
  const Case cases[] = {
      {"complete", {std::nullopt, 100, 100, false, ""}, true, true, State::done, std::nullopt, 1, 0},
      {"no length announced", {std::nullopt, 7, 0, false, ""}, true, true, State::done, std::nullopt, 1, 0},
      {"short of its length", {std::nullopt, 60, 100, false, ""}, true, true, State::failed, F::network, 0, 1},
      {"encoded bytes are not the file's", {std::nullopt, 60, 100, true, ""}, true, true, State::done, std::nullopt, 1, 0},
      {"the move fails", {std::nullopt, 100, 100, false, ""}, true, false, State::failed, F::write, 1, 1},
      {"the engine's failure", {F::network, 10, 100, false, ""}, true, true, State::failed, F::network, 0, 1},
      {"cancelled", {F::cancelled, 10, 100, false, ""}, true, true, State::failed, F::cancelled, 0, 1},
      {"no folder, no files", {F::folder, 0, 100, false, "/home/u/Загрузки"}, false, true, State::failed, F::folder, 0, 0},
      {"finished before it had a place", {std::nullopt, 5, 0, false, ""}, false, true, State::failed, F::network, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    const auto id = f.list.Start("a.pdf", [] {});
    int moves = 0, removals = 0;
    // Both steps stay empty functions when no files were made, so End has to check them before
    // calling.
    DownloadFileSteps steps;
    if (c.files) {
      steps.move_into_place = [&]() -> Result<std::string> {
        // Counted before the outcome is decided, so a failed attempt shows as one move.
        ++moves;
        if (!c.move_works) return MakeError("No space left on device");
        return std::string("/dl/a.pdf");
      };
      steps.remove = [&] { ++removals; };
    }
    f.list.End(id, c.end, steps);
    const auto row = f.list.Row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, c.state);
    if (c.state == State::done) {
      EXPECT_EQ(row->path, "/dl/a.pdf");
    }
    if (c.failure) {
      // Comparing the whole row with the presenting function's result shows that the byte counts,
      // the reason and the detail all reach it from the transfer's end.
      EXPECT_EQ(*row, PresentDownload(State::failed, "a.pdf", c.end.received, c.end.announced, c.failure, c.end.detail,
                                      Language::ru));
    }
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(removals, c.removals);
  }
}

// An engine may never report the end of a cancelled download. The grace period bounds the wait:
// nothing a millisecond before it is up, one call when it is.
TEST(Downloads, ClosingGoesOnWhenACancelledDownloadNeverReports) {
  ListFixture f;
  f.list.Start("stuck", [] {});
  int done = 0;
  f.list.CancelAll([&] { ++done; });
  f.backend.AdvanceForTesting(DownloadList::kCancelGrace - std::chrono::milliseconds(1));
  EXPECT_EQ(done, 0);
  f.backend.AdvanceForTesting(std::chrono::milliseconds(1));
  EXPECT_EQ(done, 1);

  // With nothing running, closing need not wait at all.
  ListFixture idle;
  int idle_done = 0;
  idle.list.CancelAll([&] { ++idle_done; });
  // The callback has run before CancelAll returns; neither time nor tasks were advanced on this
  // loop.
  EXPECT_EQ(idle_done, 1);
}

// Every close goes through the one sequence, whoever asks: the user, the page or a signal.
// The product's application with its one window, on a fake backend.
struct AppFixture {
  // Not owned: the application holds the backend, so the pointer is good for as long as app lives.
  FakeBackend* backend = nullptr;
  std::shared_ptr<App> app;
  AppFixture() {
    auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
    EXPECT_TRUE(ctx) << ctx.error().message;
    auto owned = std::make_unique<FakeBackend>();
    // Has to be taken before the move below, which leaves owned empty.
    backend = owned.get();
    app = std::make_shared<App>(std::move(*ctx), std::move(owned), "key");
    EXPECT_TRUE(app_lib::Setup(*app));
  }
  // Relies on Setup having opened the window; at() throws if there is none.
  testing::FakeWindowState& window() { return *backend->windows.at(0); }
};

TEST(Downloads, TheWindowAsksBeforeAnyCloseWhileOneRuns) {
  AppFixture f;
  FakeBackend& backend = *f.backend;
  auto& window = f.window();
  ViewDelegate* delegate = window.delegate;
  // The application's own list, reached through the window's delegate, so the test's download is
  // the one the close sequence looks at.
  DownloadList& list = *delegate->Downloads();
  DownloadList::Id id = 0;
  int cancels = 0;
  id = list.Start("a.bin", [&] {
    ++cancels;
    // Reports the end from inside the cancel call, so the closing need not sit out the grace
    // period.
    list.Fail(id, DownloadFailure::cancelled);
  });

  // The page's window.close() asks as the user's close does, and "keep" keeps everything.
  delegate->OnCloseRequested(CloseRequest::page);
  ASSERT_FALSE(window.BarText(BarSlot::close_question).empty());
  EXPECT_EQ(window.unloaded, 0);
  window.Press(BarSlot::close_question, 1);
  EXPECT_EQ(list.Row(id)->state, State::running);
  EXPECT_EQ(cancels, 0);

  // A second close while the question is up leaves it there; a signal does not wait for it.
  delegate->OnCloseRequested(CloseRequest::user);
  // Repeated requests must neither stack up nor count as consent: the window stands and the
  // question still waits for its answer.
  delegate->OnCloseRequested(CloseRequest::user);
  delegate->OnCloseRequested(CloseRequest::page);
  EXPECT_FALSE(window.destroyed);
  ASSERT_FALSE(window.BarText(BarSlot::close_question).empty());

  // "Close" stops the download and the close goes on from the loop: the page is asked.
  window.Press(BarSlot::close_question, 0);
  EXPECT_EQ(list.Row(id)->state, State::failed);
  EXPECT_EQ(window.asked_to_close, 0) << "closed on the loop's next turn";
  backend.RunPostedTasks();
  EXPECT_EQ(window.asked_to_close, 1);

  // The page has already been asked and has not answered, so the signal destroys the window
  // outright instead of waiting.
  delegate->OnCloseRequested(CloseRequest::end_signal);
  EXPECT_EQ(window.destroyed, true);
  backend.RunPostedTasks();
}

TEST(Downloads, AnEndSignalClosesWithoutAskingAboutDownloads) {
  AppFixture f;
  FakeBackend& backend = *f.backend;
  auto& window = f.window();
  window.delegate->Downloads()->Start("a.bin", [] {});
  window.delegate->OnCloseRequested(CloseRequest::end_signal);
  EXPECT_TRUE(window.bars.empty());
  // Nothing was posted or waited for: the request reaches the page within the call itself,
  // although the download is still running.
  EXPECT_EQ(window.asked_to_close, 1) << "straight on to the page";
  // The test plays the window's part and reports it closed, then lets the loop finish what that
  // set off while the application still exists.
  window.delegate->OnClosed();
  backend.RunPostedTasks();
}

}  // namespace
}  // namespace shell
