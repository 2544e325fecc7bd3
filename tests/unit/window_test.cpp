// The window's own behaviours as a person meets them, on a virtual clock: what the view and the
// system report goes in (addresses, focus, free space, the network, an end signal), bars and
// actions come out.
#include "shell/core/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "shell/core/app.h"
#include "shell/core/shell_pages.h"
#include "tests/unit/fake_backend.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeWindowState;

constexpr char kService[] = "https://app.example/";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("window-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    Set("XDG_DATA_HOME", home_.string());
    Set("LANG", "ru_RU.UTF-8");
    Set("LC_ALL", "");
    Set("LANGUAGE", "");
  }
  void TearDown() override {
    app_.reset();
    for (const auto& [name, value] : saved_)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    std::filesystem::remove_all(home_);
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Builds the one window of an application whose record is changed by `edit`.
  FakeWindowState& Build(const std::function<void(WindowConfig&)>& edit = {},
                         std::optional<DiskSpace> free_space = DiskSpace{10'000'000'000, 100'000'000'000},
                         bool pages_sandboxed = true) {
    auto ctx = veltarin::BuildContext({kService, nullptr, std::nullopt});
    EXPECT_TRUE(ctx);
    auto backend = std::make_unique<FakeBackend>();
    backend->free_space = free_space;
    backend->pages_sandboxed = pages_sandboxed;
    backend_ = backend.get();
    app_ = std::make_shared<App>(std::move(*ctx), std::move(backend), "key");
    EXPECT_TRUE(backend_->Init(*app_));
    WindowConfig record = app_->config().app.windows[0];
    if (edit) edit(record);
    auto builder = WindowBuilder::FromConfig(*app_, record);
    EXPECT_TRUE(builder);
    if (handler_) builder->OnNewWindow(handler_);
    EXPECT_TRUE(std::move(*builder).Build());
    return *backend_->windows.at(0);
  }

  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  FakeBackend* backend_ = nullptr;
  std::shared_ptr<App> app_;
  NewWindowHandler handler_;
};

TEST_F(WindowTest, AnotherSiteGetsTheWayBackWhichLeadsToTheNearestServicePage) {
  FakeWindowState& w = Build();
  ViewDelegate& view = *w.delegate;
  view.OnAddressChanged(kService);
  EXPECT_TRUE(w.bars.empty());
  view.OnAddressChanged("https://sso.example.com/login");
  EXPECT_EQ(w.BarText(BarSlot::way_back), "Вы на сайте sso.example.com");
  EXPECT_EQ(w.bars.at(BarSlot::way_back).buttons, std::vector<std::string>{"Вернуться в Вельтарин"});
  EXPECT_FALSE(w.bars.at(BarSlot::way_back).focus) << "the keyboard stays with the page";
  view.OnAddressChanged("https://sso.example.com/login#step2");  // same site: the same bar stays
  view.OnAddressChanged("https://app.example/inbox");
  EXPECT_TRUE(w.bars.empty());

  // Two pages into the other site, with the service behind them: back past both.
  view.OnAddressChanged("https://docs.example.com/b");
  w.back_history = {"https://docs.example.com/a", "https://app.example/inbox", "https://app.example/"};
  w.Press(BarSlot::way_back, 0);
  EXPECT_EQ(w.went_back, std::vector<int>{2});
  EXPECT_TRUE(w.navigations.empty());

  // Nothing of the service behind (or an engine that does not tell): a fresh load of it.
  view.OnAddressChanged("https://docs.example.com/c");
  w.back_history = {"https://docs.example.com/b"};
  w.Press(BarSlot::way_back, 0);
  EXPECT_EQ(w.navigations, std::vector<std::string>{kService});
  // The same site again after the press shows the bar again.
  view.OnAddressChanged("https://docs.example.com/c");
  EXPECT_FALSE(w.BarText(BarSlot::way_back).empty());
}

// A foreign page cannot clear the bar by writing its own document at an address without an origin.
TEST_F(WindowTest, TheWayBackStaysOnAForeignPagesOwnDocuments) {
  FakeWindowState& w = Build();
  ViewDelegate& view = *w.delegate;
  view.OnAddressChanged(kService);
  view.OnAddressChanged("https://evil.example/login");
  for (const char* next : {"blob:https://evil.example/1f2e", "about:blank", "data:text/html,<form>", "about:srcdoc"}) {
    view.OnAddressChanged(next);
    EXPECT_EQ(w.BarText(BarSlot::way_back), "Вы на сайте evil.example") << next;
  }
  view.OnAddressChanged(kService);
  view.OnAddressChanged("about:blank");  // the service's own, as when the window closes
  EXPECT_TRUE(w.bars.empty());
}

TEST_F(WindowTest, NewWindowsFromThirdPartyContentNeedTheUserOncePerAction) {
  std::vector<std::string> handed;
  handler_ = [&](const Url& url, const NewWindowFeatures&) {
    handed.push_back(url.Serialize());
    return NewWindowResponse::deny;
  };
  FakeWindowState& w = Build();
  ViewDelegate& view = *w.delegate;
  const auto ask = [&](const char* url, std::optional<std::uint64_t> activation, std::string requester = "") {
    NewWindowFeatures features;
    features.activation = activation;
    features.requester_origin = std::move(requester);
    EXPECT_EQ(view.OnNewWindowRequested(*ParseUrl(url), features), NewWindowResponse::deny);
  };
  view.OnAddressChanged(kService);
  ::testing::internal::CaptureStderr();
  // The service's own page: as before, with or without a click; mail attachments go.
  ask("https://example.com/a", std::nullopt);
  ask("mailto:x@example.com?subject=Hi&Attach=/etc/passwd", std::nullopt, "https://app.example");
  // A frame the engine names as another origin's: five without a click, then a click's one.
  for (int i = 0; i < 5; ++i) ask("https://ads.example/pop", std::nullopt, "https://ads.example");
  ask("https://ads.example/click", 7, "https://ads.example");
  ask("https://ads.example/again", 7, "https://ads.example");
  // A foreign top page, and what it makes of its own.
  view.OnAddressChanged("https://evil.example/");
  view.OnAddressChanged("about:blank");
  ask("tel:+79000000000", std::nullopt);
  ask("mailto:x@example.com?attachment=/etc/passwd", 8);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(handed, (std::vector<std::string>{"https://example.com/a", "mailto:x@example.com?subject=Hi",
                                              "https://ads.example/click", "mailto:x@example.com"}));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 7) << err;
  EXPECT_NE(err.find("new window: refused tel:+79000000000 from https://evil.example: "), std::string::npos) << err;
}

TEST_F(WindowTest, ANearlyFullDiskIsShownUntilTheUserComesBackWithRoom) {
  FakeWindowState& w = Build({}, DiskSpace{1'000'000, 100'000'000'000});
  EXPECT_EQ(w.BarText(BarSlot::disk_space).empty(), false) << "looked at once";
  EXPECT_TRUE(w.bars.at(BarSlot::disk_space).buttons.empty()) << "a notice";
  ASSERT_FALSE(backend_->free_space_asked.empty());
  EXPECT_EQ(backend_->free_space_asked.back(), (home_ / "ru.veltarin.desktop").string());

  // Space freed elsewhere: seen when the window gets the focus back, not before.
  backend_->free_space = DiskSpace{60'000'000'000, 100'000'000'000};
  backend_->AdvanceForTesting(30s);
  EXPECT_FALSE(w.BarText(BarSlot::disk_space).empty());
  w.delegate->OnFocusGained();
  EXPECT_TRUE(w.bars.empty());
  // Or within the minute by itself.
  backend_->free_space = DiskSpace{1'000'000, 100'000'000'000};
  backend_->AdvanceForTesting(kDiskCheckInterval);
  EXPECT_FALSE(w.BarText(BarSlot::disk_space).empty());
  // A disk that cannot be read changes nothing.
  backend_->free_space.reset();
  w.delegate->OnFocusGained();
  EXPECT_FALSE(w.BarText(BarSlot::disk_space).empty());
}

TEST_F(WindowTest, PagesOutsideTheSandboxAreToldOnceAndTheNoticeGoesWhenDismissed) {
  FakeWindowState& sandboxed = Build();
  EXPECT_EQ(sandboxed.bars.count(BarSlot::page_sandbox), 0u);

  FakeWindowState& w = Build({}, DiskSpace{10'000'000'000, 100'000'000'000}, false);
  ASSERT_EQ(w.bars.count(BarSlot::page_sandbox), 1u);
  const Bar& bar = w.bars.at(BarSlot::page_sandbox);
  EXPECT_EQ(bar.text, Tr(Text::page_sandbox_off, Language::ru));  // LANG is Russian here
  ASSERT_EQ(bar.buttons.size(), 1u);
  EXPECT_EQ(bar.cancel, 0u) << "Escape dismisses it";
  EXPECT_FALSE(bar.focus) << "the page keeps the keyboard";
  w.Press(BarSlot::page_sandbox, 0);
  EXPECT_TRUE(w.bars.empty());
  w.delegate->OnFocusGained();
  w.delegate->OnAddressChanged(kService);
  EXPECT_TRUE(w.bars.empty()) << "not shown again in this run";
}

TEST_F(WindowTest, AnIncognitoWindowNeverLooksAtTheDisk) {
  FakeWindowState& w = Build([](WindowConfig& r) { r.incognito = true; }, DiskSpace{0, 100'000'000'000});
  w.delegate->OnFocusGained();
  backend_->AdvanceForTesting(10 * kDiskCheckInterval);
  EXPECT_TRUE(backend_->free_space_asked.empty());
  EXPECT_TRUE(w.bars.empty());
}

TEST_F(WindowTest, OnlyTheNetworkComingBackAfterALossTriesAgainAtOnce) {
  FakeWindowState& w = Build();
  ViewDelegate& view = *w.delegate;
  const auto probes = [&] {
    // Back on the network, the waits start again from the shortest.
    return std::count(w.shell_page_scripts.begin(), w.shell_page_scripts.end(), ProbeScript(1s));
  };
  view.OnNetworkChanged(true);  // what the system says at first is no change
  view.OnLoadStarted(kService);
  view.OnLoadFailed({kService, LoadError::host_not_found, CertificateProblem::none, "no name", {}});
  view.OnLoadFinished();
  ASSERT_EQ(w.shell_pages.size(), 1u);
  view.OnNetworkChanged(true);
  EXPECT_EQ(probes(), 0) << "no loss before it: nothing to tell";
  view.OnNetworkChanged(false);
  EXPECT_EQ(probes(), 0);
  view.OnNetworkChanged(true);
  EXPECT_EQ(probes(), 1);
  view.OnNetworkChanged(true);
  EXPECT_EQ(probes(), 1);
}

TEST_F(WindowTest, AnEndSignalClosesEveryWindowWithoutAQuestionOrEndsTheLoopWithNone) {
  FakeWindowState& w = Build();
  w.delegate->Downloads()->Start("a.bin", [] {});
  static_cast<AppDelegate&>(*app_).OnEndSignal();
  EXPECT_TRUE(w.bars.empty()) << "nobody is there to answer";
  EXPECT_EQ(w.asked_to_close, 1);
  static_cast<AppDelegate&>(*app_).OnEndSignal();  // a second one does not wait for the page
  EXPECT_EQ(w.destroyed, true);
  backend_->RunPostedTasks();

  backend_->running = true;
  static_cast<AppDelegate&>(*app_).OnEndSignal();  // still starting, or all closed: the loop ends
  EXPECT_FALSE(backend_->running);
  EXPECT_EQ(backend_->exit_code, 0);
}

}  // namespace
}  // namespace shell
