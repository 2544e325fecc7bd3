// The Linux backend: GTK 3 event loop and windows holding WebKitGTK views.
#pragma once

#include <map>
#include <mutex>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/instance_gtk.h"
#include "shell/gtk/signals_gtk.h"

namespace shell::gtk {

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  Result<void> Init(AppDelegate& app) override;
  Result<std::unique_ptr<NativeWindow>> CreateNativeWindow(const WindowConfig& record, const ViewOptions& options,
                                                    const Icon& icon, ViewDelegate* delegate) override;
  void PostTask(std::function<void()> task) override;
  std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> task) override;
  int Run() override;
  void Quit(int code) override;
  std::vector<Monitor> Monitors() const override;
  PhysicalPosition CursorPosition() const override;
  std::optional<DiskSpace> FreeSpace(const std::string& folder) const override;
  Result<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes) const override;
  std::string AssetOrigin(std::string_view scheme, bool https) const override;
  std::string BridgePostFunction(std::string_view handler) const override;
  std::string BridgeListenFunction() const override;
  Result<bool> ClaimProfile(std::string_view app_id, const std::optional<std::string>& profile) override;

 private:
  struct Task;

  // Once per process, before any thread: the end signals blocked, the session bus settled.
  void PrepareProcess();
  // Names the program after the desktop file, before the toolkit starts.
  static void NameProgram(std::string_view app_id);
  // The X11 window class, once the toolkit has started.
  static void NameWindowClass();
  AppDelegate* app_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool quitting_ = false;
  std::optional<std::string> session_bus_;
  bool process_prepared_ = false;
  std::unique_ptr<EndSignalWatch> end_signals_;
  std::unique_ptr<SingleInstance> instance_;
  std::mutex mutex_;                   // guards pending_: tasks may be posted from any thread
  std::map<Task*, guint> pending_;     // posted, not yet run → the idle source that runs it
};

}  // namespace shell::gtk
