// What the shell does about failed loads, lost page processes, frozen pages and slow loads, on a
// virtual clock: the view's reports go in, the pages, checks, reloads and questions come out.
#include "shell/core/load_recovery.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/fake_backend.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeNativeWindow;
using testing::FakeWindowState;

constexpr std::string_view kService = "https://app.example/";

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

struct Fixture {
  explicit Fixture(Language language = Language::ru)
      : state(std::make_shared<FakeWindowState>()),
        native(state),
        recovery(backend, native, language, std::string(kService)) {
    state->url = kService;
  }

  int probes() const {
    int n = 0;
    for (const auto& script : state->shell_page_scripts) n += script == ProbeScript();
    return n;
  }
  // The seconds on the virtual clock at which the page was asked to check, over `span`.
  std::vector<long> ProbeTimes(std::chrono::seconds span) {
    std::vector<long> at;
    for (auto s = 0s; s < span; s += 1s) {
      const int before = probes();
      backend.AdvanceForTesting(1s);
      if (probes() != before) at.push_back(static_cast<long>(backend.now.count() / 1000));
    }
    return at;
  }
  // A load of `url` that ends in `error`, as the engine reports it.
  void Fail(LoadError error, std::string url = std::string(kService),
            CertificateProblem certificate = CertificateProblem::none) {
    recovery.OnLoadStarted(url);
    recovery.OnLoadFailed({url, error, certificate, "engine words"});
    recovery.OnLoadFinished();
  }
  void Arrive() {
    recovery.OnLoadStarted(kService);
    recovery.OnDocumentReplaced();
    recovery.OnLoadCommitted();
    recovery.OnLoadFinished();
  }
  const std::string& page() const { return state->shell_pages.back().html; }
  // Whether the question about an unresponsive page is on screen.
  bool offered() const { return state->bars.count(BarSlot::unresponsive) > 0; }

  FakeBackend backend;
  std::shared_ptr<FakeWindowState> state;
  FakeNativeWindow native;
  LoadRecovery recovery;
};

TEST(LoadRecovery, AnUnreachableServiceGetsThePageAndQuietChecksWithGrowingWaits) {
  Fixture f;
  f.Fail(LoadError::connection_refused);
  ASSERT_EQ(f.state->shell_pages.size(), 1u);
  EXPECT_EQ(f.state->shell_pages[0].url, kService);
  EXPECT_TRUE(Has(f.page(), "Сервис недоступен"));
  EXPECT_TRUE(Has(f.page(), "Сервис не принимает соединения."));

  // 1, 2, 4, 8, 16, then 30 s apart; the page checks quietly, nothing is loaded meanwhile.
  EXPECT_EQ(f.ProbeTimes(130s), (std::vector<long>{1, 3, 7, 15, 31, 61, 91, 121}));
  EXPECT_TRUE(f.state->navigations.empty());
  EXPECT_EQ(f.state->shell_pages.size(), 1u);
}

TEST(LoadRecovery, ALoadThatFailsAgainGoesOnWaitingLongerUntilAPageArrives) {
  Fixture f;
  f.Fail(LoadError::timed_out);
  EXPECT_EQ(f.ProbeTimes(4s), (std::vector<long>{1, 3}));
  // The page's check found an answer and loaded the address, which failed after all.
  f.Fail(LoadError::connection_reset);
  EXPECT_TRUE(Has(f.page(), "Соединение с сервисом прервалось."));
  EXPECT_EQ(f.ProbeTimes(4s), (std::vector<long>{8}));  // the third wait, 4 s

  // Once the service's page arrives the waits start over.
  f.Arrive();
  EXPECT_EQ(f.ProbeTimes(60s), std::vector<long>{});
  f.Fail(LoadError::connection_refused);
  EXPECT_EQ(f.ProbeTimes(2s).size(), 1u);
  EXPECT_EQ(f.state->shell_pages.size(), 3u);
}

TEST(LoadRecovery, TheNetworkComingBackChecksAtOnceAndStartsTheWaitsOver) {
  Fixture f;
  f.recovery.OnNetworkAvailable();  // nothing to recover: no check
  EXPECT_EQ(f.probes(), 0);
  f.Fail(LoadError::host_not_found);
  f.ProbeTimes(20s);  // checks at 1, 3, 7 and 15 s; the next is due at 31 s
  EXPECT_EQ(f.probes(), 4);
  f.recovery.OnNetworkAvailable();
  EXPECT_EQ(f.probes(), 5);
  EXPECT_EQ(f.ProbeTimes(3s), (std::vector<long>{21, 23}));  // 1 s, then 2 s again
}

TEST(LoadRecovery, WhatIsNoFailureLeavesTheViewAlone) {
  Fixture f;
  f.Fail(LoadError::cancelled);
  f.Fail(LoadError::handed_off);
  f.Fail(LoadError::http_status);
  // Only web addresses get the shell's page.
  f.Fail(LoadError::connection_refused, "veltarin://localhost/index.html");
  EXPECT_TRUE(f.state->shell_pages.empty());
  EXPECT_EQ(f.ProbeTimes(10s), std::vector<long>{});
}

TEST(LoadRecovery, ACertificateErrorShowsItsReasonAndIsNeverRetriedByItself) {
  Fixture f(Language::en);
  f.Fail(LoadError::certificate, std::string(kService), CertificateProblem::untrusted);
  ASSERT_EQ(f.state->shell_pages.size(), 1u);
  EXPECT_TRUE(Has(f.page(), "not from a trusted authority"));
  f.recovery.OnNetworkAvailable();
  EXPECT_EQ(f.ProbeTimes(120s), std::vector<long>{});
  EXPECT_TRUE(f.state->navigations.empty());
}

TEST(LoadRecovery, ALostPageProcessReloadsOnceAMinuteAtMost) {
  Fixture f;
  f.state->url = "https://app.example/orders";
  f.recovery.OnProcessGone(ProcessExit::crashed);
  ASSERT_EQ(f.state->shell_pages.size(), 1u);
  EXPECT_EQ(f.state->shell_pages[0].url, "https://app.example/orders");  // the address that was open
  EXPECT_TRUE(Has(f.page(), "Страница перестала работать"));
  // The moment to read it starts when the page is up, however long a new page process takes.
  f.backend.AdvanceForTesting(20s);
  EXPECT_TRUE(f.state->navigations.empty());
  f.recovery.OnDocumentReplaced();
  f.backend.AdvanceForTesting(kReloadAfterCrash - 1ms);
  EXPECT_TRUE(f.state->navigations.empty());
  f.backend.AdvanceForTesting(1ms);
  EXPECT_EQ(f.state->navigations, std::vector<std::string>{"https://app.example/orders"});
  f.Arrive();

  // Lost again within the minute: the page stays with its button.
  f.backend.AdvanceForTesting(30s);
  f.recovery.OnProcessGone(ProcessExit::out_of_memory);
  EXPECT_TRUE(Has(f.page(), "Странице не хватило памяти."));
  f.recovery.OnDocumentReplaced();
  f.backend.AdvanceForTesting(5min);
  EXPECT_EQ(f.state->navigations.size(), 1u);
  EXPECT_EQ(f.probes(), 0);

  // A minute after the last loss, a new one reloads by itself again.
  f.Arrive();
  f.recovery.OnProcessGone(ProcessExit::crashed);
  f.recovery.OnDocumentReplaced();
  f.backend.AdvanceForTesting(kReloadAfterCrash);
  EXPECT_EQ(f.state->navigations.size(), 2u);
}

TEST(LoadRecovery, ALostProcessWhileTheShellsPageIsUpKeepsItsAddress) {
  Fixture f;
  f.Fail(LoadError::connection_refused, "https://app.example/a");
  f.state->url = "about:blank";  // what an engine might say about its alternate content
  f.recovery.OnProcessGone(ProcessExit::crashed);
  EXPECT_EQ(f.state->shell_pages.back().url, "https://app.example/a");
  // The stopped page does not check quietly; it reloads.
  f.recovery.OnDocumentReplaced();
  f.backend.AdvanceForTesting(kReloadAfterCrash);
  EXPECT_EQ(f.state->navigations, std::vector<std::string>{"https://app.example/a"});
  EXPECT_EQ(f.probes(), 0);
}

TEST(LoadRecovery, AnUnresponsivePageIsOfferedWaitOrReload) {
  Fixture f;
  // A stall shorter than the grace asks nothing.
  f.recovery.OnResponsivenessChanged(false);
  f.backend.AdvanceForTesting(kUnresponsiveGrace - 1ms);
  f.recovery.OnResponsivenessChanged(true);
  f.backend.AdvanceForTesting(1min);
  EXPECT_FALSE(f.offered());

  f.recovery.OnResponsivenessChanged(false);
  f.backend.AdvanceForTesting(kUnresponsiveGrace);
  ASSERT_TRUE(f.offered());
  const Bar& bar = f.state->bars.at(BarSlot::unresponsive);
  EXPECT_EQ(bar.text, "Страница не отвечает.");
  EXPECT_EQ(bar.buttons, (std::vector<std::string>{"Подождать", "Перезагрузить"}));
  EXPECT_EQ(bar.focus, 0u) << "Enter at a frozen page waits";

  // "Wait" asks again later if the page is still frozen.
  f.state->Press(BarSlot::unresponsive, 0);
  f.backend.AdvanceForTesting(kWaitBeforeAskingAgain - 1ms);
  EXPECT_FALSE(f.offered());
  f.backend.AdvanceForTesting(1ms);
  ASSERT_TRUE(f.offered());

  // "Reload" ends the process; its end on request reloads at once, without the shell's page.
  f.state->Press(BarSlot::unresponsive, 1);
  EXPECT_EQ(f.state->terminations, 1);
  f.recovery.OnProcessGone(ProcessExit::ended_on_request);
  EXPECT_EQ(f.state->navigations, std::vector<std::string>{std::string(kService)});
  EXPECT_TRUE(f.state->shell_pages.empty());
}

TEST(LoadRecovery, APageThatAnswersAgainOrIsLostTakesTheOfferBack) {
  Fixture f;
  f.recovery.OnResponsivenessChanged(false);
  f.backend.AdvanceForTesting(kUnresponsiveGrace);
  ASSERT_TRUE(f.offered());
  f.recovery.OnResponsivenessChanged(true);
  EXPECT_FALSE(f.offered());

  f.recovery.OnResponsivenessChanged(false);
  f.backend.AdvanceForTesting(kUnresponsiveGrace);
  ASSERT_TRUE(f.offered());
  f.recovery.OnProcessGone(ProcessExit::crashed);
  EXPECT_FALSE(f.offered());
  f.backend.AdvanceForTesting(1min);
  EXPECT_FALSE(f.offered());
}

TEST(LoadRecovery, APageWaitingOnAQuestionOfTheShellIsNotCalledHung) {
  for (PageWait question : {PageWait::permission, PageWait::clipboard, PageWait::alert, PageWait::confirm,
                            PageWait::prompt, PageWait::file_chooser, PageWait::authentication}) {
    SCOPED_TRACE(static_cast<int>(question));
    Fixture f;
    // Asked, left unanswered far longer than the grace: the page holds still, and no one calls it hung.
    f.recovery.OnPageWaiting(question, true);
    f.recovery.OnResponsivenessChanged(false);
    f.backend.AdvanceForTesting(15s);
    EXPECT_FALSE(f.offered());

    // Answered, and the page still does not answer: it gets its grace from the answer on.
    f.recovery.OnPageWaiting(question, false);
    f.backend.AdvanceForTesting(kUnresponsiveGrace - 1ms);
    EXPECT_FALSE(f.offered());
    f.backend.AdvanceForTesting(1ms);
    ASSERT_TRUE(f.offered());

    // A question that comes up while the offer is on screen takes it back.
    f.recovery.OnPageWaiting(question, true);
    EXPECT_FALSE(f.offered());
    f.recovery.OnPageWaiting(question, false);
    f.recovery.OnResponsivenessChanged(true);
    f.backend.AdvanceForTesting(1min);
    EXPECT_FALSE(f.offered());
  }
}

TEST(LoadRecovery, TheWatchResumesOnlyWhenTheLastOpenQuestionIsAnswered) {
  Fixture f;
  f.recovery.OnPageWaiting(PageWait::clipboard, true);
  f.recovery.OnPageWaiting(PageWait::alert, true);
  f.recovery.OnResponsivenessChanged(false);
  f.recovery.OnPageWaiting(PageWait::alert, false);
  f.backend.AdvanceForTesting(1min);
  EXPECT_FALSE(f.offered());
  f.recovery.OnPageWaiting(PageWait::clipboard, false);
  f.backend.AdvanceForTesting(kUnresponsiveGrace);
  EXPECT_TRUE(f.offered());
  // An end that was never begun does not leave the count below nothing.
  Fixture g;
  g.recovery.OnPageWaiting(PageWait::prompt, false);
  g.recovery.OnResponsivenessChanged(false);
  g.backend.AdvanceForTesting(kUnresponsiveGrace);
  EXPECT_TRUE(g.offered());
}

TEST(LoadRecovery, ASlowLoadShowsProgressAndAfterFiveSecondsTheLine) {
  Fixture f(Language::en);
  f.recovery.OnLoadStarted(kService);
  EXPECT_TRUE(f.state->loading.active);
  f.recovery.OnLoadProgress(0.3);
  EXPECT_DOUBLE_EQ(f.state->loading.progress, 0.3);
  f.backend.AdvanceForTesting(kSlowLoad - 1ms);
  EXPECT_EQ(f.state->loading.notice, "");
  f.backend.AdvanceForTesting(1ms);
  EXPECT_EQ(f.state->loading.notice, "The service is responding slowly…");
  // Something to draw arrived: the line goes, the progress stays until the load ends.
  f.recovery.OnLoadCommitted();
  EXPECT_EQ(f.state->loading.notice, "");
  EXPECT_TRUE(f.state->loading.active);
  f.recovery.OnLoadFinished();
  EXPECT_FALSE(f.state->loading.active);

  // A quick load never shows the line.
  f.Arrive();
  f.backend.AdvanceForTesting(1min);
  EXPECT_EQ(f.state->loading.notice, "");
}

}  // namespace
}  // namespace shell
