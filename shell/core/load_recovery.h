// Keeps one view usable when the service or the page fails: puts up the shell's own pages, tries
// again by itself, reloads after a lost page process (once a minute at most), offers a way out of
// an unresponsive page and shows how a load is going. The window hands it what its view reports.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/load_failure.h"
#include "shell/core/shell_pages.h"
#include "shell/core/texts.h"

namespace shell {

class LoadRecovery {
 public:
  // `start_url` stands in when the view cannot tell which address was open; its origin is the
  // service's own.
  LoadRecovery(Backend& backend, NativeWindow& native, Language language, std::string start_url);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // The view's document was replaced: by a page of the service or by the shell's own.
  void OnDocumentReplaced();
  void OnLoadStarted(std::string_view url);
  void OnLoadProgress(double fraction);
  void OnLoadCommitted(const LoadResponse& response);
  void OnLoadFinished();
  void OnLoadFailed(const LoadFailure& failure);
  void OnProcessGone(ProcessExit exit);
  void OnResponsivenessChanged(bool responsive);
  // While the page waits on a question of the shell, a page that does not answer is waiting, not
  // hung: no "not responding" question until the last such question is answered.
  void OnPageWaiting(PageWait question, bool waiting);
  void OnNetworkAvailable();

 private:
  enum class Showing { content, unavailable, insecure, stopped };

  void Show(ShellPage page, Showing showing, Text reason, std::string url,
            std::optional<std::chrono::seconds> retry_in);
  // The "service unavailable" page for `url`, which the shell checks again by itself.
  void ShowUnavailable(Text reason, std::string url);
  // The wait before the next automatic try.
  std::chrono::seconds NextWait() const;
  void ScheduleProbe();
  void Probe();
  void NoAnswer();
  void Offer();
  void Withdraw();
  // The load shown so far is over, or replaced: no progress, no slow line, no deadline.
  void EndLoading();
  bool FromService(std::string_view url) const;  // the service's own origin
  // The service's gateway answered `response` for `url`: shows the shell's page and says true.
  bool GatewayAnswered(const LoadResponse& response, const std::string& url);
  void UpdateLoading();

  Backend& backend_;
  NativeWindow& native_;
  Language language_;
  std::string start_url_;
  std::string service_origin_;

  Showing showing_ = Showing::content;
  std::string page_url_;  // the address the shell's page stands for
  int attempt_ = 0;       // automatic tries since the last page that arrived
  bool has_page_ = false; // a page of the service stands in the view
  std::optional<std::chrono::seconds> retry_after_;  // what the service's last answer asked
  std::string loading_url_;  // the address the current load is for
  bool reload_when_shown_ = false;  // the stopped page reloads once it has been seen

  bool loading_ = false;
  double progress_ = 0;
  bool slow_ = false;

  bool unresponsive_ = false;
  bool offering_ = false;
  int waits_ = 0;  // questions of the shell the page waits on

  std::unique_ptr<Timer> probe_timer_;
  std::unique_ptr<Timer> reload_timer_;
  std::unique_ptr<Timer> crash_window_;  // running: the page's process ended less than a minute ago
  std::unique_ptr<Timer> slow_timer_;
  std::unique_ptr<Timer> answer_timer_;  // running: a load with no page behind it waits for its answer
  std::unique_ptr<Timer> offer_timer_;
};

}  // namespace shell
