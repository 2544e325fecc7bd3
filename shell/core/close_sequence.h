// The way a window goes from a close request to its end: first the checks that may keep it open
// (each may ask the user), then the page's own say (its beforeunload handlers), then the page's
// unloading (its pagehide and unload handlers), then the end. A page or a check that never answers
// cannot hold the window: a second request, or the page's deadline, ends it anyway.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/core/texts.h"

namespace shell {

class Backend;
class Timer;

// Who asked the window to close.
enum class CloseRequest {
  user,        // the window's close button, the window manager, the close command
  page,        // the page's window.close(), or the page's consent after it was asked
  end_signal,  // the system asked the whole application to end (SIGTERM, SIGINT, SIGHUP)
  script,      // the top document's window.close(), which the engine may not honour: the page has
               // not had its say yet, and only the service's own page is heard
};

// A check that may keep the window open, e.g. downloads still running. It answers through `done`,
// at once or later: true lets closing go on, false keeps the window. With `may_ask` false nobody is
// there to answer a question, so the check decides by itself. An answer that comes after the
// sequence has moved on is ignored.
using CloseCheck = std::function<void(bool may_ask, std::function<void(bool proceed)> done)>;

// How long the page may take to agree to close (or to ask the user), and then to unload, before
// the window ends anyway. On a busy machine a page process may need seconds just to run its
// handler; the window must not close on unsaved work for that.
inline constexpr std::chrono::milliseconds kPageCloseDeadline{5000};

// The question shown when a page's beforeunload handler asks to stay.
struct LeavePageQuestion {
  std::string_view title, message, leave, stay;
};

// The texts of that question: about closing the window when `closing`, else about leaving the page.
LeavePageQuestion LeavePageTexts(Language language, bool closing);

class CloseSequence {
 public:
  struct Actions {
    std::function<void()> ask_page;               // let the page run its beforeunload handlers
    std::function<void()> unload_page;            // hide the window, let the page run its unload handlers
    std::function<void(bool stop_page)> destroy;  // end the window now; `stop_page`: the page did not finish
  };

  // `backend` gives the page's deadline its timer.
  CloseSequence(Backend& backend, Actions actions);
  ~CloseSequence();

  // Adds a check; checks run in the order added, before the page is asked.
  void AddCheck(CloseCheck check);

  // A request to close. The first starts the sequence; any further one before it ends closes at
  // once, except the page's consent, which is what the sequence waits for, and a request while a
  // check asks the user, which leaves the question up (an end signal still closes at once).
  void Request(CloseRequest from);
  // The page's document was replaced: once it is unloading, its unload handlers have run.
  void OnDocumentReplaced();

  // What to do with the page's "leave this page?" question. A page asks it on a close the
  // sequence started and on its own navigations alike.
  enum class LeaveVerdict {
    leave,          // leave without asking: nobody is there to answer
    ask_closing,    // ask whether to close the window; the page's deadline stops meanwhile
    ask_navigating, // ask whether to leave the page: no close is under way
  };
  LeaveVerdict OnLeavePageAsked();
  // The user's answer to that question.
  void OnLeavePageAnswered(bool leave);

  // Whether a close is under way (and not yet ended).
  bool closing() const { return state_ != State::idle && state_ != State::ended; }

 private:
  enum class State { idle, checking, check_asking, asking_page, user_answering, unloading, ended };

  void RunCheck(std::size_t index);
  void AskPage();
  // Waits in `state` for the page until the deadline.
  void AwaitPage(State state);
  void Unload();
  void End(bool stop_page);

  Backend& backend_;
  Actions actions_;
  std::vector<CloseCheck> checks_;
  State state_ = State::idle;
  CloseRequest trigger_ = CloseRequest::user;
  std::uint64_t check_ = 0;  // numbers each check's run, so a late or second answer is told apart
  std::uint64_t wait_ = 0;   // numbers each wait for the page, so a stale deadline is told apart
  std::unique_ptr<Timer> deadline_;
};

}  // namespace shell
