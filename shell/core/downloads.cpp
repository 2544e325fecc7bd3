/*
 * Tracks a window's downloads in a map of entries and turns each entry into a row for the
 * observer. Start adds a running entry, Progress updates it, and Finish or Fail ends it once; End
 * picks between those two after checking the byte count and handling the files. Each of these
 * passes through Update, which calls the observer only when the row differs from the last one
 * shown. When the last running download ends, Ended completes a waiting CancelAll and starts the
 * timer that empties the list. Calls for an unknown id leave the list as it is.
 */
#include "shell/core/downloads.h"

#include <algorithm>
#include <array>

#include "shell/core/fatal.h"

namespace shell {

// Works in whole tenths to avoid floating point: 12,345,678 bytes give 123457 tenths of a kB, too
// many, then 123 tenths of a MB, shown as "12.3". GB is the last unit, so larger sizes keep
// counting in it.
std::string FormatSize(std::uint64_t bytes, Language language) {
  if (bytes < 1000) return Tr(Text::download_size_bytes, language, {{"n", std::to_string(bytes)}});
  constexpr std::array<Text, 3> kUnits{Text::download_size_kb, Text::download_size_mb, Text::download_size_gb};
  std::uint64_t unit = 1000;
  std::size_t index = 0;
  // Tenths of the unit, rounded; 999.96 kB reads as 1.0 MB rather than 1000.0 kB.
  const auto tenths_of = [&] { return (bytes * 10 + unit / 2) / unit; };
  std::uint64_t tenths = tenths_of();
  while (tenths >= 10000 && index + 1 < kUnits.size()) {
    unit *= 1000;
    ++index;
    tenths = tenths_of();
  }
  const std::string number =
      std::to_string(tenths / 10) + (language == Language::ru ? "," : ".") + std::to_string(tenths % 10);
  return Tr(kUnits[index], language, {{"n", number}});
}

// Only a shortfall counts: 700 of 1000 announced bytes is missing some, while receiving more than
// announced, or having no announced length, is not.
bool MissingBytes(std::uint64_t received, std::uint64_t announced, bool content_encoded) {
  return !content_encoded && announced > 0 && received < announced;
}

DownloadRow PresentDownload(DownloadRow::State state, std::string name, std::uint64_t received, std::uint64_t total,
                            std::optional<DownloadFailure> failure, std::string_view detail, Language language,
                            std::optional<OpenFailure> open_failure) {
  DownloadRow row;
  row.state = state;
  row.name = std::move(name);
  switch (state) {
    case DownloadRow::State::running:
      if (total > 0) {
        // In thousandths, so that a row changes only when a person could see it change.
        row.fraction = static_cast<double>(std::min<std::uint64_t>(received, total) * 1000 / total) / 1000;
        row.status = Tr(Text::download_progress, language,
                        {{"received", FormatSize(received, language)}, {"total", FormatSize(total, language)}});
      } else {
        row.status = FormatSize(received, language);
      }
      row.buttons = {{DownloadAction::cancel, std::string(Tr(Text::download_cancel, language))}};
      break;
    case DownloadRow::State::done:
      if (open_failure) {
        row.status = Tr(*open_failure == OpenFailure::no_application ? Text::download_no_application
                                                                     : Text::download_open_failed,
                        language);
        row.buttons = {{DownloadAction::show_in_folder, std::string(Tr(Text::download_show_in_folder, language))}};
        // Leaves the outer switch here, so the size text and the "open" button below are not set
        // for a file that failed to open.
        break;
      }
      row.status = Tr(Text::download_done, language, {{"size", FormatSize(received, language)}});
      row.buttons = {{DownloadAction::open, std::string(Tr(Text::download_open, language))},
                     {DownloadAction::show_in_folder, std::string(Tr(Text::download_show_in_folder, language))}};
      break;
    case DownloadRow::State::failed:
      // A failed row without a recorded reason reads as a network failure.
      switch (failure.value_or(DownloadFailure::network)) {
        case DownloadFailure::network: row.status = Tr(Text::download_failed_network, language); break;
        case DownloadFailure::cancelled: row.status = Tr(Text::download_cancelled, language); break;
        case DownloadFailure::folder:
          row.status = Tr(Text::download_failed_folder, language, {{"folder", detail}});
          break;
        case DownloadFailure::no_free_name: row.status = Tr(Text::download_failed_no_free_name, language); break;
        case DownloadFailure::write: row.status = Tr(Text::download_failed_write, language); break;
      }
      break;
  }
  return row;
}

DownloadList::DownloadList(Backend& backend) : backend_(backend) {}

DownloadList::~DownloadList() = default;

void DownloadList::SetObserver(std::function<void(Id)> changed, std::function<void()> cleared) {
  changed_ = std::move(changed);
  cleared_ = std::move(cleared);
}

DownloadList::Entry* DownloadList::Find(Id id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void DownloadList::Update(Id id, Entry& entry) {
  DownloadRow row = PresentDownload(entry.state, entry.name, entry.received, entry.total, entry.failure, entry.detail,
                                    language_, entry.open_failure);
  row.path = entry.path;
  // The path is part of the comparison, so it has to be filled in before this test.
  if (row == entry.shown) return;
  // Stored before the observer is called, because the observer may ask Row for this id and must
  // get the new content.
  entry.shown = std::move(row);
  if (changed_) changed_(id);
}

DownloadList::Id DownloadList::Start(std::string name, std::function<void()> cancel) {
  hide_timer_.reset();
  // Ids are not reused after the list is cleared, so a late report for an old download cannot land
  // on a newer one.
  const Id id = next_id_++;
  Entry& entry = entries_[id];
  entry.name = std::move(name);
  entry.cancel = std::move(cancel);
  // Differs from any row a running download shows, so the first update always reaches the observer.
  entry.shown.state = DownloadRow::State::failed;
  Update(id, entry);
  return id;
}

void DownloadList::Progress(Id id, std::uint64_t received, std::uint64_t total) {
  Entry* entry = Find(id);
  // A report that arrives after the end is ignored; otherwise it would change the size shown on a
  // finished row.
  if (!entry || entry->state != DownloadRow::State::running) return;
  entry->received = received;
  entry->total = total;
  Update(id, *entry);
}

void DownloadList::Finish(Id id, std::string path) {
  Entry* entry = Find(id);
  if (!entry || entry->state != DownloadRow::State::running) return;
  entry->state = DownloadRow::State::done;
  entry->path = std::move(path);
  // Clearing the callback makes a later Cancel on this row do nothing.
  entry->cancel = nullptr;
  // The observer hears of the finished row before Ended, which may let a waiting close go on.
  Update(id, *entry);
  Ended();
}

void DownloadList::Fail(Id id, DownloadFailure failure, std::string detail) {
  Entry* entry = Find(id);
  if (!entry || entry->state != DownloadRow::State::running) return;
  entry->state = DownloadRow::State::failed;
  entry->failure = failure;
  entry->detail = std::move(detail);
  entry->cancel = nullptr;
  Update(id, *entry);
  Ended();
}

// Decides in order: a failure the engine reported, then missing bytes, then the move into place.
// The file steps run whether or not the id still has a row; only the row updates check that.
void DownloadList::End(Id id, const TransferEnd& end, const DownloadFileSteps& files) {
  std::optional<DownloadFailure> failure = end.failure;
  if (!failure && MissingBytes(end.received, end.announced, end.content_encoded)) {
    WriteStderrLine("download: the transfer ended after " + std::to_string(end.received) + " of " +
                    std::to_string(end.announced) + " bytes");
    failure = DownloadFailure::network;
  }
  if (!failure && files.move_into_place) {
    auto placed = files.move_into_place();
    if (placed) {
      // Finish does not set the byte count, and Progress is ignored once the row is done, so the
      // final size must be recorded first.
      Progress(id, end.received, end.announced);
      Finish(id, std::move(*placed));
      return;
    }
    WriteStderrLine("download: could not move the file into place: " + placed.error().message);
    failure = DownloadFailure::write;
  }
  // Finished before it was given a place: nothing of it was kept.
  if (!failure) failure = DownloadFailure::network;
  // Leftovers go before Fail, since Fail may end the wait of a closing window.
  if (files.remove) files.remove();
  Fail(id, *failure, end.detail);
}

void DownloadList::Cancel(Id id) {
  Entry* entry = Find(id);
  if (!entry || !entry->cancel) return;
  // The engine may report the end at once, from inside the call.
  auto cancel = entry->cancel;
  cancel();
}

// The download stays done; only its text and buttons change, and they stay that way until the list
// is cleared.
void DownloadList::OpenFailed(Id id, OpenFailure failure) {
  Entry* entry = Find(id);
  if (!entry || entry->state != DownloadRow::State::done) return;
  entry->open_failure = failure;
  Update(id, *entry);
}

void DownloadList::Hold(bool held) {
  held_ = held;
  if (held) hide_timer_.reset();
  else if (!entries_.empty() && running() == 0) ArmHideTimer();
}

std::optional<DownloadRow> DownloadList::Row(Id id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.shown;
}

std::size_t DownloadList::running() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
    return e.second.state == DownloadRow::State::running;
  }));
}

void DownloadList::Ended() {
  if (running() > 0) return;
  // The waiting callback runs inside this call and members are read after it, so it must not
  // destroy the list; CheckBeforeClosing meets this by posting a task.
  if (closing_done_) FinishClosing();
  if (!held_) ArmHideTimer();
}

void DownloadList::ArmHideTimer() {
  hide_timer_ = backend_.StartTimer(kHideAfter, [this] {
    if (running() > 0) return;
    // Emptied before the observer is told, so that shown() is already false inside the callback.
    entries_.clear();
    if (cleared_) cleared_();
  });
}

void DownloadList::CheckBeforeClosing(NativeWindow& native, bool may_ask, std::function<void(bool)> done) {
  if (running() == 0 || !may_ask) return done(true);
  Bar bar{std::string(Tr(Text::download_close_question, language_)),
          {std::string(Tr(Text::download_close_confirm, language_)), std::string(Tr(Text::download_close_keep, language_))},
          std::nullopt, nullptr, 1};
  bar.answer = [this, done](std::size_t button) {
    // Button 0 is the first label, "close"; any other answer keeps the window and the downloads.
    if (button != 0) return done(false);
    // Closing goes on from a later turn of the loop: the last download may end inside an engine
    // callback of the view that closing destroys.
    CancelAll([this, done] {
      // The task may outlive the list, so it holds only a weak reference to alive_ and does
      // nothing once the list is gone.
      backend_.PostTask([alive = std::weak_ptr<int>(alive_), done] {
        if (!alive.expired()) done(true);
      });
    });
  };
  native.ShowBar(BarSlot::close_question, std::move(bar));
}

void DownloadList::CancelAll(std::function<void()> done) {
  // Set before any cancel is called: a cancel may end the last download at once, and Ended must
  // then find the callback waiting.
  closing_done_ = std::move(done);
  closing_timer_ = backend_.StartTimer(kCancelGrace, [this] { FinishClosing(); });
  // Collected first: a cancel may report its end, and so change the list, from inside the call.
  std::vector<std::function<void()>> cancels;
  for (auto& [id, entry] : entries_)
    if (entry.cancel) cancels.push_back(entry.cancel);
  for (auto& cancel : cancels) cancel();
  // Covers the case where nothing was running, so no end will be reported. If the cancels already
  // ended everything, the callback has been taken and is not called twice.
  if (closing_done_ && running() == 0) FinishClosing();
}

void DownloadList::FinishClosing() {
  closing_timer_.reset();
  auto done = std::move(closing_done_);
  // A moved-from function has an unspecified state, so it is emptied explicitly. Doing this before
  // the call means that the grace timer and a late end cannot run it again.
  closing_done_ = nullptr;
  if (done) done();
}

}  // namespace shell
