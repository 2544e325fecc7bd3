// The downloads of one window as its user sees them: a row per download, the list shown while
// any runs and for a few seconds after, and the question before the window closes on one.
// The backend reports each download's course here and draws the rows it is told about.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/backend.h"
#include "shell/core/close_sequence.h"
#include "shell/core/result.h"
#include "shell/core/texts.h"

namespace shell {

// Why a download ended without a file.
enum class DownloadFailure {
  network,       // the transfer broke off or the server failed
  cancelled,     // the user or the closing window stopped it
  folder,        // the download folder could not be made
  no_free_name,  // every numbered name is taken
  write,         // the file could not be written or put in place
};

enum class DownloadAction { cancel, open, show_in_folder };

// Why "open" did not open a finished file.
enum class OpenFailure {
  no_application,  // nothing is registered for its type
  failed,          // the application could not be started
};

// What one row shows.
struct DownloadRow {
  enum class State { running, done, failed };
  State state = State::running;
  std::string name;                  // the file's name
  std::optional<double> fraction;    // running with a known size, 0 to 1; none: unknown
  std::string status;                // the sizes, or why it failed
  std::string path;                  // the finished file
  std::vector<std::pair<DownloadAction, std::string>> buttons;  // action and its label, in order
  bool operator==(const DownloadRow&) const = default;
};

// `bytes` for people: "950 B", "12.3 MB", "1,5 ГБ" (powers of 1000, one decimal).
std::string FormatSize(std::uint64_t bytes, Language language);

// Whether a transfer the engine calls finished lacks bytes: fewer than the `announced` length
// (0: none announced). A length of encoded content counts other bytes than those received.
bool MissingBytes(std::uint64_t received, std::uint64_t announced, bool content_encoded);

// The row for a download in `state` with `received` of `total` bytes (0: unknown); a finished
// file that could not be opened says why and offers only its folder.
DownloadRow PresentDownload(DownloadRow::State state, std::string name, std::uint64_t received, std::uint64_t total,
                            std::optional<DownloadFailure> failure, std::string_view detail, Language language,
                            std::optional<OpenFailure> open_failure = std::nullopt);

// How a transfer ended, as the engine reports it.
struct TransferEnd {
  std::optional<DownloadFailure> failure;  // why it stopped; none: the engine calls it finished
  std::uint64_t received = 0;
  std::uint64_t announced = 0;             // the length the server announced; 0: none
  bool content_encoded = false;            // the bytes on the wire were encoded (gzip and the like)
  std::string detail;                      // names the folder of a `folder` failure
};

// What the backend does with one download's files once it has ended.
struct DownloadFileSteps {
  std::function<Result<std::string>()> move_into_place;  // the complete file's final path, or why not; null: no files
  std::function<void()> remove;                          // removes what is left of them; null: no files
};

class DownloadList {
 public:
  using Id = std::uint64_t;

  // How long the list stays after the last download ended, unless the pointer holds it.
  static constexpr std::chrono::milliseconds kHideAfter{5000};
  // How long closing waits for cancelled downloads to report their end.
  static constexpr std::chrono::milliseconds kCancelGrace{5000};

  explicit DownloadList(Backend& backend);
  ~DownloadList();
  DownloadList(const DownloadList&) = delete;
  DownloadList& operator=(const DownloadList&) = delete;

  void SetLanguage(Language language) { language_ = language; }
  // `changed` is called with a row that appeared or now shows something else; `cleared` when
  // the list hides and every row goes.
  void SetObserver(std::function<void(Id)> changed, std::function<void()> cleared);

  // A download began under `name`; `cancel` asks the engine to stop it, which the backend then
  // reports through Fail.
  Id Start(std::string name, std::function<void()> cancel);
  // `received` bytes of `total`, 0 when the size is unknown.
  void Progress(Id id, std::uint64_t received, std::uint64_t total);
  // The file is complete at `path`.
  void Finish(Id id, std::string path);
  // The download ended without a file; `detail` names the folder of a `folder` failure.
  void Fail(Id id, DownloadFailure failure, std::string detail = {});
  // The transfer of `id` ended as `end` says: a body short of its announced length fails as a
  // network error, a complete one is moved into place, and a failed one leaves no file behind.
  void End(Id id, const TransferEnd& end, const DownloadFileSteps& files);
  // The user's "cancel" on a row.
  void Cancel(Id id);
  // The user's "open" on a finished row found no way to open the file.
  void OpenFailed(Id id, OpenFailure failure);
  // Keeps the list on screen while held (the pointer is over it); the wait starts on release.
  void Hold(bool held);

  // The row `id` shows; none once the list has hidden it.
  std::optional<DownloadRow> Row(Id id) const;
  std::size_t running() const;
  bool shown() const { return !entries_.empty(); }

  // A check before `native` closes (see CloseCheck): while a download runs, asks in the close
  // question's bar whether to stop them and close; "close" cancels them all and lets closing go
  // on once they have ended. With nobody to ask, closing goes on and the view's end stops them.
  void CheckBeforeClosing(NativeWindow& native, bool may_ask, std::function<void(bool proceed)> done);
  // Cancels every running download, then calls `done` once all have reported their end, or
  // after kCancelGrace at the latest.
  void CancelAll(std::function<void()> done);

 private:
  struct Entry {
    DownloadRow::State state = DownloadRow::State::running;
    std::string name;
    std::uint64_t received = 0, total = 0;
    std::optional<DownloadFailure> failure;
    std::string detail;
    std::string path;
    std::optional<OpenFailure> open_failure;
    std::function<void()> cancel;
    DownloadRow shown;  // what the observer last heard
  };

  Entry* Find(Id id);
  // Tells the observer when what `id` shows has changed.
  void Update(Id id, Entry& entry);
  // Called when a download ends: arms the hide timer and finishes a waiting CancelAll.
  void Ended();
  void ArmHideTimer();
  void FinishClosing();

  Backend& backend_;
  Language language_ = Language::en;
  std::function<void(Id)> changed_;
  std::function<void()> cleared_;
  std::map<Id, Entry> entries_;
  Id next_id_ = 1;
  bool held_ = false;
  std::unique_ptr<Timer> hide_timer_;
  std::function<void()> closing_done_;
  std::unique_ptr<Timer> closing_timer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();  // what tasks posted by the list ask after
};

}  // namespace shell
