#include "shell/core/load_recovery.h"

#include <algorithm>

#include "shell/core/fatal.h"
#include "shell/core/url.h"

namespace shell {
namespace {

// The shell's pages stand only for web addresses: anything else (the local asset origin, a
// custom scheme) is the engine's or the application's to answer.
bool IsWebAddress(std::string_view url) {
  auto parsed = ParseUrl(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

std::string_view ExitName(ProcessExit exit) {
  switch (exit) {
    case ProcessExit::crashed: return "it crashed or was killed";
    case ProcessExit::out_of_memory: return "it ran out of memory";
    case ProcessExit::ended_on_request: return "the shell ended it";
    case ProcessExit::other: break;
  }
  return "it ended";
}

}  // namespace

LoadRecovery::LoadRecovery(Backend& backend, NativeWindow& native, Language language, std::string start_url)
    : backend_(backend), native_(native), language_(language), start_url_(std::move(start_url)) {
  if (auto parsed = ParseUrl(start_url_)) service_origin_ = parsed->Origin();
}

LoadRecovery::~LoadRecovery() = default;

void LoadRecovery::OnDocumentReplaced() {
  // The stopped page is up: the person gets a moment to see it before the reload. A slow machine
  // can take longer than that to start a new page process, so the moment starts only now.
  if (!reload_when_shown_) return;
  reload_when_shown_ = false;
  reload_timer_ = backend_.StartTimer(kReloadAfterCrash, [this] { native_.Navigate(page_url_); });
}

void LoadRecovery::OnLoadStarted(std::string_view url) {
  loading_ = true;
  progress_ = 0;
  slow_ = false;
  loading_url_ = url;
  // A load under way is itself the next try; its failure schedules another.
  probe_timer_.reset();
  slow_timer_ = backend_.StartTimer(kSlowLoad, [this] {
    slow_ = true;
    UpdateLoading();
  });
  // With a page of the service in the view the person has something to work with and can stop
  // the load; without one, waiting on has no end.
  answer_timer_.reset();
  if (!has_page_ && IsWebAddress(url)) answer_timer_ = backend_.StartTimer(kNoAnswerDeadline, [this] { NoAnswer(); });
  UpdateLoading();
}

void LoadRecovery::OnLoadProgress(double fraction) {
  if (!loading_) return;
  progress_ = std::clamp(fraction, 0.0, 1.0);
  UpdateLoading();
}

bool LoadRecovery::FromService(std::string_view url) const {
  const auto parsed = ParseUrl(url);
  return parsed && !service_origin_.empty() && parsed->Origin() == service_origin_;
}

bool LoadRecovery::GatewayAnswered(const LoadResponse& response, const std::string& url) {
  if (JudgeAnswer(response.http_status, FromService(url)) != LoadVerdict::unavailable) return false;
  // Its gateway answered for it: the service itself is down, however the answer reads.
  WriteStderrLine("the service answered " + std::to_string(response.http_status) + " for " + url);
  retry_after_ = response.retry_after;
  EndLoading();
  ShowUnavailable(AnswerReason(response.http_status), url);
  return true;
}

void LoadRecovery::OnLoadCommitted(const LoadResponse& response) {
  const std::string url = native_.CurrentUrl().empty() ? loading_url_ : native_.CurrentUrl();
  if (GatewayAnswered(response, url)) return;
  // Something arrived: the service answers and the page draws.
  retry_after_.reset();
  showing_ = Showing::content;
  has_page_ = true;
  page_url_.clear();
  attempt_ = 0;
  probe_timer_.reset();
  reload_timer_.reset();
  slow_timer_.reset();
  answer_timer_.reset();
  slow_ = false;
  UpdateLoading();
}

void LoadRecovery::OnLoadFinished() { EndLoading(); }

void LoadRecovery::EndLoading() {
  loading_ = false;
  slow_ = false;
  slow_timer_.reset();
  answer_timer_.reset();
  UpdateLoading();
}

void LoadRecovery::OnLoadFailed(const LoadFailure& failure) {
  if (failure.error == LoadError::http_status) {
    // Engines that report an error status as a failed load (WebView2) get the same rule as a commit.
    GatewayAnswered(failure.answer, failure.url);
    return;
  }
  const LoadVerdict verdict = JudgeLoadFailure(failure.error);
  if (verdict == LoadVerdict::ignore || !IsWebAddress(failure.url)) return;
  WriteStderrLine("could not load " + failure.url + ": " + failure.detail);
  retry_after_.reset();
  if (verdict == LoadVerdict::insecure) {
    // The reason stands; no way past it is offered and nothing retries by itself.
    Show(ShellPage::unavailable, Showing::insecure, FailureReason(failure), failure.url, std::nullopt);
    return;
  }
  ShowUnavailable(FailureReason(failure), failure.url);
}

void LoadRecovery::OnProcessGone(ProcessExit exit) {
  // Whatever the page showed is gone, and so is any question about it.
  const std::string url = showing_ != Showing::content ? page_url_
                          : !native_.CurrentUrl().empty() ? native_.CurrentUrl()
                                                          : start_url_;
  unresponsive_ = false;
  Withdraw();
  if (exit == ProcessExit::ended_on_request) {
    // The person chose to reload the unresponsive page: that is no crash.
    native_.Navigate(url);
    return;
  }
  WriteStderrLine("the page's process ended (" + std::string(ExitName(exit)) + ") at " + url);
  Show(ShellPage::stopped, Showing::stopped, ExitReason(exit), url, std::nullopt);
  // One reload by itself; a second loss within the window leaves the page and its button.
  reload_when_shown_ = !crash_window_;
  crash_window_ = backend_.StartTimer(kCrashLoopWindow, [this] { crash_window_.reset(); });
}

void LoadRecovery::OnResponsivenessChanged(bool responsive) {
  unresponsive_ = !responsive;
  if (responsive) {
    Withdraw();
    return;
  }
  // A short stall, under load for instance, passes without a question.
  if (!offering_ && !offer_timer_ && waits_ == 0)
    offer_timer_ = backend_.StartTimer(kUnresponsiveGrace, [this] { Offer(); });
}

void LoadRecovery::OnPageWaiting(PageWait, bool waiting) {
  // Every kind pauses the watch: a script dialog and a clipboard read hold the page's process
  // until the answer; a permission, a file or a sign-in leave the page waiting on it all the same.
  waits_ = std::max(0, waits_ + (waiting ? 1 : -1));
  if (waits_ > 0) {
    Withdraw();
    return;
  }
  // Answered and still frozen: the page gets its grace again from now.
  if (unresponsive_) OnResponsivenessChanged(false);
}

void LoadRecovery::Withdraw() {
  offer_timer_.reset();
  if (!offering_) return;
  offering_ = false;
  native_.RemoveBar(BarSlot::unresponsive);
}

void LoadRecovery::OnNetworkAvailable() {
  if (showing_ != Showing::unavailable) return;
  // Back on the network: check at once and start the waits from the shortest again.
  attempt_ = 0;
  native_.RunShellPageScript(ProbeScript(NextWait()));
  ScheduleProbe();
}

void LoadRecovery::Show(ShellPage page, Showing showing, Text reason, std::string url,
                        std::optional<std::chrono::seconds> retry_in) {
  showing_ = showing;
  has_page_ = false;
  page_url_ = std::move(url);
  probe_timer_.reset();
  reload_timer_.reset();
  answer_timer_.reset();
  reload_when_shown_ = false;
  native_.ShowShellPage(RenderShellPage(page, reason, page_url_, language_, retry_in), page_url_);
}

void LoadRecovery::ShowUnavailable(Text reason, std::string url) {
  Show(ShellPage::unavailable, Showing::unavailable, reason, std::move(url), NextWait());
  ScheduleProbe();
}

std::chrono::seconds LoadRecovery::NextWait() const {
  return RetryWait(attempt_, retry_after_);
}

void LoadRecovery::ScheduleProbe() {
  probe_timer_ = backend_.StartTimer(NextWait(), [this] { Probe(); });
}

void LoadRecovery::Probe() {
  if (showing_ != Showing::unavailable) return;
  ++attempt_;
  // The page counts down the same wait the shell keeps.
  native_.RunShellPageScript(ProbeScript(NextWait()));
  ScheduleProbe();
}

void LoadRecovery::NoAnswer() {
  WriteStderrLine("no answer from " + loading_url_ + " within " + std::to_string(kNoAnswerDeadline.count()) + " s");
  // The shell's page replaces the load that waits; the engine reports that load's end, or not.
  EndLoading();
  ShowUnavailable(Text::reason_timed_out, loading_url_);
}

void LoadRecovery::Offer() {
  offer_timer_.reset();
  if (!unresponsive_ || waits_ > 0) return;
  offering_ = true;
  // "Wait" has the keyboard: Enter pressed at a frozen page must not throw away what it holds.
  native_.ShowBar(BarSlot::unresponsive,
                  Bar{std::string(Tr(Text::page_unresponsive, language_)),
                      {std::string(Tr(Text::wait, language_)), std::string(Tr(Text::reload, language_))},
                      0,
                      [this](std::size_t button) {
                        offering_ = false;
                        if (button == 1) {
                          native_.TerminateContentProcess();
                          return;
                        }
                        offer_timer_ = backend_.StartTimer(kWaitBeforeAskingAgain, [this] { Offer(); });
                      },
                      0});
}

void LoadRecovery::UpdateLoading() {
  LoadingState state;
  state.active = loading_;
  state.progress = progress_;
  if (loading_ && slow_) state.notice = std::string(Tr(Text::slow_service, language_));
  native_.ShowLoading(state);
}

}  // namespace shell
