// A backend without a display: records what the core asks of it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/backend.h"

namespace shell::testing {

struct FakeWindowState {
  WindowConfig record;
  ViewOptions options;
  Icon icon;
  ViewDelegate* delegate = nullptr;
  std::vector<std::string> shim_texts;
  std::string url;
  int asked_to_close = 0;            // AskPageToClose calls
  int unloaded = 0;                  // UnloadPage calls
  std::optional<bool> destroyed;     // Destroy's `stop_page`, once destroyed
  // When the service or the page fails.
  std::vector<std::string> navigations;
  struct ShellPageShown {
    std::string html, url;
  };
  std::vector<ShellPageShown> shell_pages;
  std::vector<std::string> shell_page_scripts;
  int terminations = 0;
  LoadingState loading;
  std::map<BarSlot, Bar> bars;  // the bars on screen
  std::vector<std::string> back_history;  // nearest first
  std::vector<int> went_back;             // GoBack's steps
  bool pages_sandboxed = true;

  // Presses button `index` of the bar in `slot`, as a person would: the bar goes, then it answers.
  void Press(BarSlot slot, std::size_t index) {
    auto it = bars.find(slot);
    if (it == bars.end()) throw std::logic_error("no bar to press");
    Bar bar = std::move(it->second);
    bars.erase(it);
    if (bar.answer) bar.answer(index);
  }
  // The text of the bar in `slot`; empty when there is none.
  std::string BarText(BarSlot slot) const {
    auto it = bars.find(slot);
    return it == bars.end() ? std::string() : it->second.text;
  }
};

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(std::shared_ptr<FakeWindowState> state) : state_(std::move(state)) {}
  void PostToShim(std::string_view text) override { state_->shim_texts.emplace_back(text); }
  std::string CurrentUrl() const override { return state_->url; }
  void Navigate(std::string_view url) override {
    state_->url = url;
    state_->navigations.emplace_back(url);
  }
  void Close() override { state_->delegate->OnCloseRequested(CloseRequest::user); }
  void SetMaximized(bool maximized) override { state_->record.maximized = maximized; }
  std::string Title() const override { return state_->record.title; }
  PhysicalSize InnerSize() const override {
    return {static_cast<std::uint32_t>(state_->record.width), static_cast<std::uint32_t>(state_->record.height)};
  }
  PhysicalSize OuterSize() const override { return InnerSize(); }
  PhysicalPosition InnerPosition() const override { return {}; }
  PhysicalPosition OuterPosition() const override { return {}; }
  double ScaleFactor() const override { return 1; }
  bool IsFullscreen() const override { return state_->record.fullscreen; }
  bool IsMinimized() const override { return false; }
  bool IsMaximized() const override { return state_->record.maximized; }
  bool IsFocused() const override { return state_->record.focus; }
  bool IsDecorated() const override { return state_->record.decorations; }
  bool IsResizable() const override { return state_->record.resizable; }
  bool IsMaximizable() const override { return state_->record.maximizable; }
  bool IsMinimizable() const override { return state_->record.minimizable; }
  bool IsClosable() const override { return state_->record.closable; }
  bool IsVisible() const override { return state_->record.visible; }
  bool IsEnabled() const override { return true; }
  bool IsAlwaysOnTop() const override { return state_->record.alwaysOnTop; }
  Theme CurrentTheme() const override { return Theme::light; }
  std::optional<Monitor> CurrentMonitor() const override { return std::nullopt; }
  void AskPageToClose() override { ++state_->asked_to_close; }
  void UnloadPage() override { ++state_->unloaded; }
  // Like the real ones: the window is gone at once and says so.
  void Destroy(bool stop_page) override {
    state_->destroyed = stop_page;
    state_->delegate->OnClosed();
  }
  void ShowShellPage(std::string_view html, std::string_view url) override {
    state_->url = url;  // the view keeps the failed address
    state_->shell_pages.push_back({std::string(html), std::string(url)});
  }
  void RunShellPageScript(std::string_view script) override { state_->shell_page_scripts.emplace_back(script); }
  void TerminateContentProcess() override { ++state_->terminations; }
  void ShowLoading(const LoadingState& state) override { state_->loading = state; }
  void ShowBar(BarSlot slot, Bar bar) override { state_->bars[slot] = std::move(bar); }
  void RemoveBar(BarSlot slot) override { state_->bars.erase(slot); }
  std::vector<std::string> BackHistory() const override { return state_->back_history; }
  void GoBack(int steps) override { state_->went_back.push_back(steps); }
  bool PagesSandboxed() const override { return state_->pages_sandboxed; }

 private:
  std::shared_ptr<FakeWindowState> state_;
};

class FakeBackend;

// A timer of the fake loop: it fires only when the test moves the clock.
class FakeTimer final : public Timer {
 public:
  FakeTimer(FakeBackend& backend, std::chrono::milliseconds due, std::function<void()> task)
      : backend_(backend), due_(due), task_(std::move(task)) {}
  ~FakeTimer() override;
  std::chrono::milliseconds due() const { return due_; }
  void Fire() {
    auto task = task_;
    task();
  }

 private:
  FakeBackend& backend_;
  std::chrono::milliseconds due_;
  std::function<void()> task_;
};

class FakeBackend final : public Backend {
 public:
  Result<void> Init(AppDelegate& delegate) override {
    app = &delegate;
    return Ok();
  }
  bool RuntimePresent() const override { return runtime_present; }
  Result<std::unique_ptr<NativeWindow>> CreateNativeWindow(const WindowConfig& record, const ViewOptions& options,
                                                    const Icon& icon, ViewDelegate* delegate) override {
    if (fail_create) return MakeError("failed to create window", create_fault);
    auto state = std::make_shared<FakeWindowState>();
    state->record = record;
    state->options = options;
    state->icon = icon;
    state->delegate = delegate;
    state->url = options.url;
    state->pages_sandboxed = pages_sandboxed;
    windows.push_back(state);
    return std::unique_ptr<NativeWindow>(std::make_unique<FakeNativeWindow>(state));
  }
  void PostTask(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto timer = std::make_unique<FakeTimer>(*this, now + delay, std::move(task));
    timers.push_back(timer.get());
    return timer;
  }
  // Moves the clock on by `by`, firing each timer that falls due, in order of its time.
  void AdvanceForTesting(std::chrono::milliseconds by) {
    const auto until = now + by;
    for (;;) {
      FakeTimer* next = nullptr;
      for (FakeTimer* t : timers)
        if (t->due() <= until && (!next || t->due() < next->due())) next = t;
      if (!next) break;
      now = next->due();
      std::erase(timers, next);
      next->Fire();
    }
    now = until;
  }
  int Run() override {
    running = true;
    while (running && !tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
    return exit_code;
  }
  void Quit(int code) override {
    exit_code = code;
    running = false;
  }
  // Runs what is posted now, as the loop's next turn would, even after Quit.
  void RunPostedTasks() {
    auto turn = std::move(tasks);
    tasks.clear();
    for (auto& task : turn) task();
  }
  std::optional<DiskSpace> FreeSpace(const std::string& folder) const override {
    free_space_asked.push_back(folder);
    return free_space;
  }
  // Knows one format: "RGBA" + width + height (one byte each) + the pixels.
  Result<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes) const override {
    if (bytes.size() < 6 || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "RGBA")
      return MakeError("unsupported image format");
    DecodedImage image{{bytes.begin() + 6, bytes.end()}, bytes[4], bytes[5]};
    if (image.rgba.size() != std::size_t{image.width} * image.height * 4) return MakeError("truncated image");
    return image;
  }
  std::string AssetOrigin(std::string_view scheme, bool https) const override {
    return std::string(https ? "https://" : "http://") + std::string(scheme) + ".localhost";
  }
  std::string BridgePostFunction(std::string_view handler) const override {
    return "fakePost(" + std::string(handler) + ")";
  }
  std::string BridgeListenFunction() const override { return "fakeListen"; }
  Result<bool> ClaimProfile(std::string_view app_id, const std::optional<std::string>& profile) override {
    claims->push_back({std::string(app_id), profile});
    return claim_answer;
  }

  struct Claim {
    std::string app_id;
    std::optional<std::string> profile;
  };
  // Shared, so a test can read it after a run that owned the backend.
  std::shared_ptr<std::vector<Claim>> claims = std::make_shared<std::vector<Claim>>();
  Result<bool> claim_answer = true;  // what ClaimProfile answers
  bool runtime_present = true;
  bool pages_sandboxed = true;              // what each new window's view says
  AppDelegate* app = nullptr;               // what Init was given
  std::optional<DiskSpace> free_space;      // what FreeSpace answers
  mutable std::vector<std::string> free_space_asked;
  bool fail_create = false;
  Fault create_fault = Fault::unknown;  // the kind of fault a failed creation reports
  bool running = false;
  int exit_code = 0;
  std::deque<std::function<void()>> tasks;
  std::vector<std::shared_ptr<FakeWindowState>> windows;
  std::chrono::milliseconds now{0};
  std::vector<FakeTimer*> timers;  // armed, not yet fired
};

inline FakeTimer::~FakeTimer() { std::erase(backend_.timers, this); }

}  // namespace shell::testing
