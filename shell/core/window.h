// A window of the application and its builder. The window is its view's delegate: what the
// engine reports arrives here and goes on to the application's bridge, event hub and assets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/backend.h"
#include "shell/core/close_sequence.h"
#include "shell/core/downloads.h"
#include "shell/core/load_recovery.h"
#include "shell/core/permissions.h"
#include "shell/core/result.h"
#include "shell/core/texts.h"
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
  std::optional<AssetResponse> OnAssetRequest(std::string_view path) override;
  void OnClosed() override;
  void OnDocumentReplaced() override;
  void OnCloseRequested(CloseRequest from) override;
  std::optional<LeavePageQuestion> OnLeavePageAsked() override;
  void OnLeavePageAnswered(bool leave) override;
  PermissionVerdict OnPermissionRequested(const PermissionRequest& request) override;
  void OnPermissionAnswered(const PermissionRequest& request, bool allowed) override;
  PermissionState OnPermissionQueried(std::string_view origin, std::string_view name) override;
  NotificationOrigins RememberedNotifications() override;
  std::vector<PermissionListEntry> RememberedPermissions() override;
  void OnPermissionReset(std::string_view origin, PermissionKind kind) override;

  // Downloads, and the question they ask before the window closes.
  DownloadList* Downloads() override { return &downloads_; }
  std::optional<CloseQuestion> QuestionBeforeClosing() override;
  void OnCloseConfirmed() override;

  // When the service or the page fails: handed to the window's LoadRecovery.
  void OnLoadStarted(std::string_view url) override;
  void OnLoadProgress(double fraction) override;
  void OnLoadCommitted() override;
  void OnLoadFinished() override;
  void OnLoadFailed(const LoadFailure& failure) override;
  void OnContentProcessGone(ProcessExit exit) override;
  void OnResponsivenessChanged(bool responsive) override;
  void OnPageWaiting(PageWait question, bool waiting) override;
  void OnNetworkAvailable() override;

 private:
  // The profile's remembered answers, read when first needed.
  PermissionMemory& permissions();

  friend class WindowBuilder;
  App& app_;
  std::string label_;
  NewWindowHandler new_window_handler_;
  // Before the native window: the backend's downloads report to it until the view is gone.
  DownloadList downloads_;
  bool close_confirmed_ = false;  // the user chose to close: nothing asks again
  std::unique_ptr<NativeWindow> native_;
  Language language_ = Language::en;
  std::optional<std::string> permission_file_;  // none: answers are kept in memory only
  std::unique_ptr<PermissionMemory> permissions_;

  // Made with the view, gone before it: the view's answers never reach a recovery that is gone.
  std::unique_ptr<LoadRecovery> recovery_;
  CloseSequence closing_;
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
