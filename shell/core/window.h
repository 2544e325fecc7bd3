// A window of the application and its builder. The window is its view's delegate: what the
// engine reports arrives here, and every per-window behaviour is decided here: the bridge, the
// assets, closing, downloads, permissions, recovery from failures, the way back and the disk.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/close_sequence.h"
#include "shell/core/disk_space.h"
#include "shell/core/downloads.h"
#include "shell/core/link_policy.h"
#include "shell/core/load_recovery.h"
#include "shell/core/permissions.h"
#include "shell/core/result.h"
#include "shell/core/texts.h"
#include "shell/core/way_back.h"
#include "shell/core/window_config.h"

namespace shell {

class App;

// Asked for every new-window request of one view.
using NewWindowHandler = std::function<NewWindowResponse(const Url& url, const NewWindowFeatures& features)>;

class Window final : public ViewDelegate {
 public:
  Window(App& app, std::string label, NewWindowHandler handler);
  ~Window() override;

  const std::string& label() const { return label_; }
  NativeWindow& native() { return *native_; }
  const NativeWindow& native() const { return *native_; }
  // The way to the window's end; features add their checks to it.
  CloseSequence& closing() { return closing_; }
  // The language of the shell's own texts in this window.
  Language language() const { return language_; }

  NewWindowResponse OnNewWindowRequested(const Url& url, const NewWindowFeatures& features) override;
  void OnBridgeMessage(std::string_view message, std::string_view page_url,
                       std::unique_ptr<BridgeReply> reply) override;
  std::optional<AssetResponse> OnAssetRequest(std::string_view path, std::optional<std::string_view> origin) override;
  void OnClosed() override;
  void OnDocumentReplaced() override;
  void OnAddressChanged(std::string_view url) override;
  void OnFocusGained() override;
  DownloadList* Downloads() override { return &downloads_; }

  void OnPermissionRequested(const PermissionRequest& request, std::function<void(bool)> answer) override;
  PermissionState OnPermissionQueried(std::string_view origin, std::string_view name) override;
  NotificationOrigins RememberedNotifications() override;
  std::vector<PermissionListEntry> RememberedPermissions() override;
  void OnPermissionReset(std::string_view origin, PermissionKind kind) override;

  // When the service or the page fails: handed to the window's LoadRecovery.
  void OnLoadStarted(std::string_view url) override;
  void OnLoadProgress(double fraction) override;
  void OnLoadCommitted(const LoadResponse& response) override;
  void OnLoadFinished() override;
  void OnLoadFailed(const LoadFailure& failure) override;
  void OnContentProcessGone(ProcessExit exit) override;
  void OnResponsivenessChanged(bool responsive) override;
  void OnPageWaiting(PageWait question, bool waiting) override;
  void OnNetworkChanged(bool available) override;

  void OnCloseRequested(CloseRequest from) override;
  bool IsClosing() const override { return closing_.closing(); }
  std::optional<LeavePageQuestion> OnLeavePageAsked() override;
  void OnLeavePageAnswered(bool leave) override;

 private:
  // A permission request waiting for the user, who is asked one at a time.
  struct PermissionQuestion {
    PermissionRequest request;
    PermissionVerdict verdict;
    std::function<void(bool)> answer;
    PageWait wait;  // what the page waits on meanwhile
  };

  // The profile's remembered answers, read when first needed.
  PermissionMemory& permissions();
  // Shows the first waiting permission question in its bar.
  void AskNextPermission();

  friend class WindowBuilder;
  App& app_;
  std::string label_;
  NewWindowHandler new_window_handler_;
  // Before the native window: the backend's downloads report to it until the view is gone.
  DownloadList downloads_;
  std::unique_ptr<NativeWindow> native_;
  Language language_ = Language::en;
  std::optional<std::string> permission_file_;  // none: answers are kept in memory only
  std::unique_ptr<PermissionMemory> permissions_;
  std::deque<PermissionQuestion> permission_questions_;  // the first is on screen
  std::optional<bool> network_available_;                // none until the system first says

  // Made with the view, gone before it: the view's answers never reach a feature that is gone.
  std::unique_ptr<LoadRecovery> recovery_;
  std::unique_ptr<WayBack> way_back_;
  std::unique_ptr<DiskSpaceWatch> disk_space_;  // none for an incognito view or without a profile folder
  CloseSequence closing_;
  std::string service_origin_;  // the origin of the window's first page, the service's own
  std::string local_origin_;    // the shell's own asset origin, whose pages alone may read its files
  NewWindowGate new_window_gate_;
};

// Builds one window and its view from a window record.
class WindowBuilder {
 public:
  // Fails when the record names a parent window that is not open.
  static Result<WindowBuilder> FromConfig(App& app, const WindowConfig& config);
  // Attaches the new-window handler; a later one replaces an earlier one.
  WindowBuilder& OnNewWindow(NewWindowHandler handler);
  // Checks the label, creates window and view, registers them and starts loading.
  Result<Window*> Build() &&;

 private:
  WindowBuilder(App& app, WindowConfig config) : app_(&app), config_(std::move(config)) {}
  App* app_;
  WindowConfig config_;
  NewWindowHandler handler_;
};

// Whether `label` holds only letters, digits, "-", "/", ":" and "_".
bool IsValidLabel(std::string_view label);

}  // namespace shell
