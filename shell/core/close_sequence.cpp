#include "shell/core/close_sequence.h"

#include "shell/core/backend.h"

namespace shell {

LeavePageQuestion LeavePageTexts(Language language, bool closing) {
  return {Tr(closing ? Text::close_window_question : Text::leave_page_question, language),
          Tr(Text::unsaved_changes_warning, language),
          Tr(closing ? Text::close_anyway : Text::leave_page, language), Tr(Text::stay_on_page, language)};
}

CloseSequence::CloseSequence(Backend& backend, Actions actions) : backend_(backend), actions_(std::move(actions)) {}

CloseSequence::~CloseSequence() = default;

void CloseSequence::AddCheck(CloseCheck check) { checks_.push_back(std::move(check)); }

void CloseSequence::Request(CloseRequest from) {
  switch (state_) {
    case State::idle:
      trigger_ = from;
      RunCheck(0);
      return;
    case State::ended:
      return;
    case State::asking_page:
    case State::user_answering:
      // The page's "close" after it was asked is its consent.
      if (from == CloseRequest::page) return Unload();
      return End(true);
    case State::unloading:
      if (from == CloseRequest::page) return;  // window.close() from an unload handler
      return End(true);
    case State::checking:
      return End(true);
    case State::check_asking:
      // The question is on screen; only an end signal, with nobody to answer, ends the window.
      if (from == CloseRequest::end_signal) return End(true);
      return;
  }
}

void CloseSequence::OnDocumentReplaced() {
  if (state_ == State::unloading) End(false);
}

void CloseSequence::RunCheck(std::size_t index) {
  if (index == checks_.size()) {
    // The page closing itself has had its say already.
    if (trigger_ == CloseRequest::page) return Unload();
    return AskPage();
  }
  state_ = State::checking;
  const std::uint64_t run = ++check_;
  checks_[index](trigger_ != CloseRequest::end_signal, [this, run, index](bool proceed) {
    if (run != check_ || (state_ != State::checking && state_ != State::check_asking)) return;
    ++check_;  // answered: a second answer moves nothing
    if (!proceed) {
      state_ = State::idle;
      return;
    }
    RunCheck(index + 1);
  });
  // Not answered at once: the check asks the user, for as long as it takes.
  if (run == check_ && state_ == State::checking) state_ = State::check_asking;
}

void CloseSequence::AskPage() {
  AwaitPage(State::asking_page);
  actions_.ask_page();
}

void CloseSequence::Unload() {
  AwaitPage(State::unloading);
  actions_.unload_page();
}

void CloseSequence::AwaitPage(State state) {
  state_ = state;
  const std::uint64_t run = ++wait_;
  deadline_ = backend_.StartTimer(kPageCloseDeadline, [this, run, state] {
    if (run == wait_ && state_ == state) End(true);
  });
}

CloseSequence::LeaveVerdict CloseSequence::OnLeavePageAsked() {
  // The page has agreed already; unloading it navigates, which asks again.
  if (state_ == State::unloading) return LeaveVerdict::leave;
  if (state_ != State::asking_page) return LeaveVerdict::ask_navigating;
  if (trigger_ == CloseRequest::end_signal) return LeaveVerdict::leave;
  // The user decides now, for as long as it takes.
  deadline_.reset();
  state_ = State::user_answering;
  return LeaveVerdict::ask_closing;
}

void CloseSequence::OnLeavePageAnswered(bool leave) {
  if (state_ != State::user_answering) return;
  if (!leave) {
    state_ = State::idle;
    return;
  }
  // The engine reports the page's consent next, within a fresh deadline.
  AwaitPage(State::asking_page);
}

void CloseSequence::End(bool stop_page) {
  state_ = State::ended;
  deadline_.reset();
  actions_.destroy(stop_page);
}

}  // namespace shell
