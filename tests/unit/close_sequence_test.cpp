/*
 * Plays scripted events into a CloseSequence and compares what it asked of its window: to ask the
 * page, to unload it, or to destroy the window. Time comes from the fake backend's clock, so
 * deadlines pass without waiting. The table test covers the sequence alone, and two further tests
 * add checks, which must all agree before the page is asked. The closing and start-up tests then
 * use a whole App or Builder on the same fake backend, to show that the end of the main window
 * stops the loop and that a profile claim is settled before the setup hook runs.
 */
#include "shell/core/close_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "shell/core/app.h"
#include "shell/core/fatal.h"
#include "src/lib/app_lib.h"
#include "tests/unit/fake_backend.h"
#include "veltarin/identity.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using Verdict = CloseSequence::LeaveVerdict;

// What the sequence asked of its window.
struct Seen {
  // Calls of the first and second callback: the page was asked whether it may close, and the page
  // was told to unload.
  int asked = 0, unloaded = 0;
  // Empty until the window is destroyed. In the cases below it is true when a deadline or a
  // repeated request cut the page off, and false when the page had already unloaded.
  std::optional<bool> destroyed;  // stop_page, once destroyed
  int destroys = 0;
};

// The member order matters: `seq` is built last and destroyed first, so the backend it is given
// and the record its callbacks write to outlive it. The callbacks capture `this`, so a Harness
// must stay where it was built.
struct Harness {
  FakeBackend backend;
  Seen seen;
  CloseSequence seq{backend,
                    {[this] { ++seen.asked; }, [this] { ++seen.unloaded; },
                     [this](bool stop_page) {
                       seen.destroyed = stop_page;
                       // The optional keeps only the last value, so a separate count is needed to
                       // notice a window destroyed twice.
                       ++seen.destroys;
                     }}};
};

// One thing that happens to a closing window.
struct Step {
  // The kind decides which of the fields below is read; the others keep their defaults and are
  // ignored.
  enum Kind { request, document_replaced, leave_asked, answer, wait } kind;
  CloseRequest from = CloseRequest::user;
  Verdict verdict = Verdict::leave;  // expected, for leave_asked
  bool leave = false;                // for answer
  std::chrono::milliseconds time{0};  // for wait
};
Step Req(CloseRequest from) { return {Step::request, from}; }
Step Doc() { return {Step::document_replaced}; }
Step Asked(Verdict v) { return {Step::leave_asked, CloseRequest::user, v}; }
Step Answer(bool leave) { return {Step::answer, CloseRequest::user, Verdict::leave, leave}; }
// Step is filled by position, so the fields before `time` have to be spelled out with their
// defaults.
Step Wait(std::chrono::milliseconds t) { return {Step::wait, CloseRequest::user, Verdict::leave, false, t}; }

constexpr auto kUser = CloseRequest::user, kPage = CloseRequest::page, kSignal = CloseRequest::end_signal;
constexpr auto kDeadline = kPageCloseDeadline;

// A close by the user asks the page first, and the page's own close request is its consent. So
// {Req(kUser), Req(kPage), Doc()} asks once, unloads once and destroys with stop_page false.
// Without the consent, {Req(kUser), Doc()} leaves the window open and still closing, because a new
// document alone proves nothing.
TEST(CloseSequence, FromRequestToEnd) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int asked, unloaded;
    std::optional<bool> destroyed;
    bool closing;
  };
  // Each row gives the steps, then the expected asked, unloaded, destroyed and closing. The
  // deadline is pinned from both sides: at kDeadline - 1ms the window still exists, at kDeadline
  // it is destroyed. An open question to the user suspends the deadline, hence the wait of ten
  // times its length, and leaving starts a new one.
  const Case cases[] = {
      {"the page agrees and unloads", {Req(kUser), Req(kPage), Doc()}, 1, 1, false, false},
      {"a page that never answers ends at its deadline", {Req(kUser), Wait(kDeadline)}, 1, 0, true, false},
      {"not before it", {Req(kUser), Wait(kDeadline - 1ms)}, 1, 0, std::nullopt, true},
      {"a second close closes at once", {Req(kUser), Req(kUser)}, 1, 0, true, false},
      {"a second signal closes at once", {Req(kSignal), Req(kSignal)}, 1, 0, true, false},
      {"a signal during a user's close closes at once", {Req(kUser), Req(kSignal)}, 1, 0, true, false},
      {"a new document while asked is no consent", {Req(kUser), Doc()}, 1, 0, std::nullopt, true},
      {"the user is asked for as long as it takes",
       {Req(kUser), Asked(Verdict::ask_closing), Wait(10 * kDeadline)}, 1, 0, std::nullopt, true},
      {"the user leaves", {Req(kUser), Asked(Verdict::ask_closing), Answer(true), Req(kPage), Doc()}, 1, 1, false,
       false},
      {"the engine gets a new deadline after the user left",
       {Req(kUser), Asked(Verdict::ask_closing), Answer(true), Wait(kDeadline)}, 1, 0, true, false},
      {"the user stays: the close is over", {Req(kUser), Asked(Verdict::ask_closing), Answer(false), Wait(kDeadline)},
       1, 0, std::nullopt, false},
      {"and a new close asks again",
       {Req(kUser), Asked(Verdict::ask_closing), Answer(false), Req(kUser), Asked(Verdict::ask_closing)}, 2, 0,
       std::nullopt, true},
      {"a close while the user is asked closes at once", {Req(kUser), Asked(Verdict::ask_closing), Req(kUser)}, 1, 0,
       true, false},
      {"on a signal nobody is asked", {Req(kSignal), Asked(Verdict::leave), Req(kPage), Doc()}, 1, 1, false, false},
      {"window.close() unloads without asking the page", {Req(kPage), Doc()}, 0, 1, false, false},
      {"unloading asks no more", {Req(kPage), Asked(Verdict::leave)}, 0, 1, std::nullopt, true},
      {"window.close() from an unload handler changes nothing", {Req(kPage), Req(kPage)}, 0, 1, std::nullopt, true},
      {"a page that never unloads ends at its deadline", {Req(kPage), Wait(kDeadline)}, 0, 1, true, false},
      {"a close while unloading closes at once", {Req(kPage), Req(kUser)}, 0, 1, true, false},
      {"a page asking on its own navigation", {Asked(Verdict::ask_navigating), Answer(true), Doc()}, 0, 0,
       std::nullopt, false},
      {"after the end nothing more happens", {Req(kUser), Req(kUser), Req(kUser), Doc(), Wait(kDeadline)}, 1, 0, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sequence, clock and record for each row, so that no pending deadline carries over into
    // the next one.
    Harness h;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::request: h.seq.Request(s.from); break;
        case Step::document_replaced: h.seq.OnDocumentReplaced(); break;
        // The verdict is checked in the middle of the script, since it depends on the state at
        // that step: ask_closing during a user's close, ask_navigating when no close is under way,
        // and leave on a signal or while unloading.
        case Step::leave_asked: EXPECT_EQ(h.seq.OnLeavePageAsked(), s.verdict); break;
        case Step::answer: h.seq.OnLeavePageAnswered(s.leave); break;
        case Step::wait: h.backend.AdvanceForTesting(s.time); break;
      }
    }
    EXPECT_EQ(h.seen.asked, c.asked);
    EXPECT_EQ(h.seen.unloaded, c.unloaded);
    EXPECT_EQ(h.seen.destroyed, c.destroyed);
    EXPECT_LE(h.seen.destroys, 1);
    // `!destroyed` tests whether the optional holds a value, not the value itself, so a window
    // destroyed with stop_page false counts as ended too.
    EXPECT_EQ(h.seq.closing(), c.closing && !h.seen.destroyed);
  }
}

// The first check agrees within its own call, so the second one starts before Request returns. The
// second keeps its `done` callback, which holds the sequence there until the test answers.
TEST(CloseSequence, ChecksRunInOrderBeforeThePageAndMayKeepTheWindow) {
  Harness h;
  std::vector<std::string> order;
  std::function<void(bool)> second_done;
  h.seq.AddCheck([&](bool may_ask, std::function<void(bool)> done) {
    order.push_back(may_ask ? "first, may ask" : "first");
    done(true);
  });
  h.seq.AddCheck([&](bool, std::function<void(bool)> done) {
    order.push_back("second");
    second_done = std::move(done);  // asks the user, answers later
  });

  h.seq.Request(kUser);
  EXPECT_EQ(order, (std::vector<std::string>{"first, may ask", "second"}));
  EXPECT_EQ(h.seen.asked, 0) << "the page is asked only after every check";
  // Had a deadline been running, the window would be destroyed here and the later request could no
  // longer reach the page.
  h.backend.AdvanceForTesting(10 * kDeadline);  // a check's question has no deadline
  // One refusal ends the whole close; the page is not asked and the window stays.
  second_done(false);
  EXPECT_FALSE(h.seq.closing());
  EXPECT_EQ(h.seen.asked, 0);

  h.seq.Request(kUser);  // asks again from the first check
  // Two entries for each request: the agreement given by the first check last time is not
  // remembered.
  ASSERT_EQ(order.size(), 4u);
  second_done(true);
  EXPECT_EQ(h.seen.asked, 1);
  second_done(true);  // an answer given twice moves nothing
  EXPECT_EQ(h.seen.asked, 1);
}

// The second request skips the waiting check and destroys the window. The check's callback is
// still held by the test, so calling it afterwards must neither ask the page nor destroy the
// window again.
TEST(CloseSequence, ASecondRequestOverridesAPendingCheckWhoseLateAnswerIsIgnored) {
  Harness h;
  std::function<void(bool)> done_later;
  std::vector<bool> may_ask;
  h.seq.AddCheck([&](bool ask, std::function<void(bool)> done) {
    may_ask.push_back(ask);
    done_later = std::move(done);
  });
  h.seq.Request(kSignal);
  h.seq.Request(kSignal);
  // Exactly one entry: the second signal did not run the check again.
  EXPECT_EQ(may_ask, std::vector<bool>{false}) << "nobody answers questions at a signal";
  EXPECT_EQ(h.seen.destroyed, true);
  done_later(true);
  EXPECT_EQ(h.seen.asked, 0);
  EXPECT_EQ(h.seen.destroys, 1);
}

TEST(CloseSequence, QuestionTexts) {
  struct Case {
    Language language;
    bool closing;
    LeavePageQuestion expected;
  };
  const Case cases[] = {
      {Language::ru, true,
       {"Закрыть окно?", "Внесённые изменения могут не сохраниться.", "Всё равно закрыть", "Остаться"}},
      {Language::ru, false, {"Уйти со страницы?", "Внесённые изменения могут не сохраниться.", "Уйти", "Остаться"}},
      {Language::en, true, {"Close the window?", "Changes you made may not be saved.", "Close anyway", "Stay"}},
      {Language::en, false, {"Leave this page?", "Changes you made may not be saved.", "Leave", "Stay"}},
  };
  for (const Case& c : cases) {
    // Only the title and the leave button depend on `closing`; the message and the stay button are
    // the same for both questions in a language.
    const LeavePageQuestion q = LeavePageTexts(c.language, c.closing);
    EXPECT_EQ(q.title, c.expected.title);
    EXPECT_EQ(q.message, c.expected.message);
    EXPECT_EQ(q.leave, c.expected.leave);
    EXPECT_EQ(q.stay, c.expected.stay);
  }
}

// ---- the application's windows and start-up ----

Context ProductContext() {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  EXPECT_TRUE(ctx) << ctx.error().message;
  return std::move(*ctx);
}

TEST(Closing, TheMainWindowGoesThroughTheSequenceAndItsEndEndsTheLoopWithZero) {
  auto backend = std::make_unique<FakeBackend>();
  // Taken before the backend is moved into the App, which owns it from then on; the pointer is
  // good only while `app` lives.
  FakeBackend* fake = backend.get();
  auto app = std::make_shared<App>(ProductContext(), std::move(backend), "key");
  ASSERT_TRUE(app_lib::Setup(*app));
  auto& state = *fake->windows[0];
  // No loop runs in this test, so the flag is set by hand. Finding it false at the end then shows
  // that closing the window stopped the loop.
  fake->running = true;

  EXPECT_FALSE(state.delegate->IsClosing());
  app->GetWindow("main")->native().Close();  // the close command: as if the user did
  EXPECT_EQ(state.asked_to_close, 1);
  EXPECT_TRUE(state.delegate->IsClosing()) << "a later launch must not be handed this window";
  // The page's answer to being asked: its own close request, which moves the sequence on to
  // unloading.
  state.delegate->OnCloseRequested(CloseRequest::page);
  EXPECT_EQ(state.unloaded, 1);
  EXPECT_NE(app->GetWindow("main"), nullptr) << "open until the page has unloaded";
  state.delegate->OnDocumentReplaced();
  EXPECT_EQ(state.destroyed, false);
  EXPECT_EQ(app->GetWindow("main"), nullptr);
  EXPECT_FALSE(fake->running);
  EXPECT_EQ(fake->exit_code, 0);
  // Tasks posted during the close run here, while `app` and the window's state still exist.
  fake->RunPostedTasks();
}

TEST(Startup, ALaterLaunchOnAProfileInUseEndsWithZeroBeforeAnyWindow) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_DATA_HOME", "/home/u/.local/share", 1);
  auto backend = std::make_unique<FakeBackend>();
  // False means that another process holds the profile, which is a normal end with code 0; an
  // error in the same field is fatal, as the next test shows.
  backend->claim_answer = false;
  // The backend is moved into the run, so this handle to its recorded claims is kept to be read
  // afterwards.
  auto claims = backend->claims;
  Builder builder;
  bool hook_ran = false;
  builder.SetSetupHook([&](App&) -> Result<void> {
    hook_ran = true;
    return Ok();
  });
  const int code = builder.RunForTesting(ProductContext(), std::move(backend));
  // Restored before the checks, since a failing ASSERT returns from the test and would leave the
  // changed variable to later tests.
  if (saved) setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(hook_ran);
  ASSERT_EQ(claims->size(), 1u);
  EXPECT_EQ((*claims)[0].app_id, "ru.veltarin.desktop");
  // The claimed folder is XDG_DATA_HOME with the application's identifier appended.
  EXPECT_EQ((*claims)[0].profile, "/home/u/.local/share/ru.veltarin.desktop");
}

TEST(Startup, AProfileThatCannotBeClaimedIsFatal) {
  auto backend = std::make_unique<FakeBackend>();
  backend->claim_answer = MakeError("cannot lock the browser profile folder `/p`: Permission denied");
  Builder builder;
  try {
    (void)builder.RunForTesting(ProductContext(), std::move(backend));
    // FAIL returns from the test instead of throwing, so the handler below does not catch it.
    FAIL() << "expected a fatal error";
  } catch (const FatalError& e) {
    // The claim's own message is kept whole behind a prefix saying what the program was doing.
    EXPECT_EQ(std::string(e.what()),
              "error while running the application: cannot lock the browser profile folder `/p`: Permission denied");
  }
}

}  // namespace
}  // namespace shell
