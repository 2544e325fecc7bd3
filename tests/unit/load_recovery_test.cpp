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

  // The shell's pages run no script of the shell's but the quiet check.
  int probes() const { return static_cast<int>(state->shell_page_scripts.size()); }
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
    recovery.OnLoadFailed({url, error, certificate, "engine words", {}});
    recovery.OnLoadFinished();
  }
  void Arrive() {
    recovery.OnLoadStarted(kService);
    recovery.OnDocumentReplaced();
    recovery.OnLoadCommitted({200, std::nullopt});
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
  // The page counts down the very waits the shell keeps: the first one comes with the page,
  // each later one with the check before it.
  EXPECT_TRUE(Has(f.page(), R"(data-retry-in="1")"));
  const std::vector<std::string> expected{ProbeScript(2s),  ProbeScript(4s),  ProbeScript(8s),  ProbeScript(16s),
                                          ProbeScript(30s), ProbeScript(30s), ProbeScript(30s), ProbeScript(30s)};
  EXPECT_EQ(f.state->shell_page_scripts, expected);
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
  EXPECT_EQ(f.state->shell_page_scripts.back(), ProbeScript(1s));  // the page's count starts over too
  EXPECT_EQ(f.ProbeTimes(3s), (std::vector<long>{21, 23}));  // 1 s, then 2 s again
}

TEST(LoadRecovery, ALoadWithNoAnswerAndNoPageBehindItEndsWithThePage) {
  Fixture f;
  // The first load: the service accepts and never answers.
  f.recovery.OnLoadStarted(kService);
  f.backend.AdvanceForTesting(kNoAnswerDeadline - 1ms);
  EXPECT_TRUE(f.state->shell_pages.empty());
  EXPECT_TRUE(f.state->loading.active);
  f.backend.AdvanceForTesting(1ms);
  ASSERT_EQ(f.state->shell_pages.size(), 1u);
  EXPECT_EQ(f.state->shell_pages[0].url, kService);
  EXPECT_TRUE(Has(f.page(), "Сервис слишком долго не отвечает."));
  EXPECT_FALSE(f.state->loading.active);
  EXPECT_EQ(f.ProbeTimes(3s), (std::vector<long>{31, 33}));

  // Retry, pressed or by itself, starts a load that hangs again: the same end, with its own deadline.
  f.recovery.OnLoadStarted(kService);
  f.backend.AdvanceForTesting(kNoAnswerDeadline);
  EXPECT_EQ(f.state->shell_pages.size(), 2u);
  // The waiting load's end, reported after the page replaced it, changes nothing.
  f.recovery.OnLoadFailed({std::string(kService), LoadError::cancelled, CertificateProblem::none, "", {}});
  f.recovery.OnLoadFinished();
  EXPECT_EQ(f.state->shell_pages.size(), 2u);

  // With a page of the service in the view, a slow load keeps its line and is the person's to stop.
  f.Arrive();
  f.recovery.OnLoadStarted("https://app.example/report");
  f.backend.AdvanceForTesting(5min);
  EXPECT_EQ(f.state->shell_pages.size(), 2u);
  EXPECT_EQ(f.state->loading.notice, "Сервис отвечает медленно…");
  // An answer before the deadline is no failure.
  Fixture g;
  g.recovery.OnLoadStarted(kService);
  g.backend.AdvanceForTesting(kNoAnswerDeadline - 1s);
  g.recovery.OnLoadCommitted({200, std::nullopt});
  g.backend.AdvanceForTesting(5min);
  EXPECT_TRUE(g.state->shell_pages.empty());
}

TEST(LoadRecovery, AGatewaysAnswerForTheServiceGetsThePageAndItsRetryAfterWithinBounds) {
  Fixture f;
  // The proxy answers for the service, with or without a page of its own.
  f.recovery.OnLoadStarted(kService);
  f.recovery.OnLoadCommitted({502, std::nullopt});
  ASSERT_EQ(f.state->shell_pages.size(), 1u);
  EXPECT_EQ(f.state->shell_pages[0].url, kService);
  EXPECT_TRUE(Has(f.page(), "Сервис сейчас не отвечает."));
  EXPECT_FALSE(f.state->loading.active);
  EXPECT_EQ(f.ProbeTimes(4s), (std::vector<long>{1, 3}));

  // Each try the page makes loads the address again; the waits go on growing, and a Retry-After
  // asking for longer is waited for, counted down on the page.
  f.recovery.OnLoadStarted(kService);
  f.recovery.OnLoadCommitted({503, 20s});
  EXPECT_TRUE(Has(f.page(), "Сервис временно недоступен."));
  EXPECT_TRUE(Has(f.page(), R"(data-retry-in="20")"));
  EXPECT_EQ(f.ProbeTimes(25s), (std::vector<long>{24}));
  EXPECT_EQ(f.state->shell_page_scripts.back(), ProbeScript(20s));
  // A day is not waited for.
  f.recovery.OnLoadStarted(kService);
  f.recovery.OnLoadCommitted({503, 24h});
  EXPECT_TRUE(Has(f.page(), R"(data-retry-in="120")"));

  // The service's own page comes back: the waits start over.
  f.recovery.OnLoadStarted(kService);
  f.recovery.OnLoadCommitted({200, std::nullopt});
  f.recovery.OnLoadFinished();
  f.recovery.OnLoadStarted(kService);
  f.recovery.OnLoadCommitted({504, std::nullopt});
  EXPECT_TRUE(Has(f.page(), R"(data-retry-in="1")"));
}

TEST(LoadRecovery, OtherAnswersAndOtherSitesGatewaysAreThePagesOwn) {
  Fixture f;
  for (int status : {404, 500, 429}) {
    f.recovery.OnLoadStarted(kService);
    f.recovery.OnLoadCommitted({status, std::nullopt});
    f.recovery.OnLoadFinished();
  }
  f.state->url = "https://elsewhere.example/";
  f.recovery.OnLoadStarted("https://elsewhere.example/");
  f.recovery.OnLoadCommitted({502, std::nullopt});
  EXPECT_TRUE(f.state->shell_pages.empty());
}

TEST(LoadRecovery, AStatusReportedAsAFailedLoadGetsTheSameRule) {
  // WebView2 commits the document without a status, then reports an error status as a failed load.
  struct Case {
    int status;
    std::string url;
    bool unavailable;
  };
  const Case cases[] = {
      {502, std::string(kService), true},
      {503, std::string(kService) + "orders", true},
      {504, std::string(kService), true},
      {500, std::string(kService), false},
      {404, std::string(kService), false},
      {502, "https://elsewhere.example/", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.state->url = c.url;
    f.recovery.OnLoadStarted(c.url);
    f.recovery.OnLoadCommitted({0, std::nullopt});
    f.recovery.OnLoadFailed({c.url, LoadError::http_status, CertificateProblem::none, "HTTP", {c.status, std::nullopt}});
    f.recovery.OnLoadFinished();
    ASSERT_EQ(f.state->shell_pages.size(), c.unavailable ? 1u : 0u) << c.status << " " << c.url;
    if (!c.unavailable) continue;
    EXPECT_EQ(f.state->shell_pages[0].url, c.url);
    EXPECT_EQ(f.ProbeTimes(4s), (std::vector<long>{1, 3})) << c.status;
  }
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
  f.recovery.OnLoadCommitted({200, std::nullopt});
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
