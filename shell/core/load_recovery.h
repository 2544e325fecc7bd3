// Keeps one view usable when the service or the page fails: puts up the shell's own pages, tries
// again by itself, reloads after a lost page process (once a minute at most), offers a way out of
// an unresponsive page and shows how a load is going. The window hands it what its view reports.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/load_failure.h"
#include "shell/core/shell_pages.h"
#include "shell/core/texts.h"

namespace shell {

class LoadRecovery {
 public:
  // `start_url` stands in when the view cannot tell which address was open.
  LoadRecovery(Backend& backend, NativeWindow& native, Language language, std::string start_url);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // The view's document was replaced: by a page of the service or by the shell's own.
  void OnDocumentReplaced();
  void OnLoadStarted(std::string_view url);
  void OnLoadProgress(double fraction);
  void OnLoadCommitted();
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

  void Show(ShellPage page, Showing showing, Text reason, std::string url);
  void ScheduleProbe();
  void Probe();
  void Offer();
  void Withdraw();
  void UpdateLoading();

  Backend& backend_;
  NativeWindow& native_;
  Language language_;
  std::string start_url_;

  Showing showing_ = Showing::content;
  std::string page_url_;  // the address the shell's page stands for
  int attempt_ = 0;       // automatic tries since the last page that arrived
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
  std::unique_ptr<Timer> offer_timer_;
};

}  // namespace shell
