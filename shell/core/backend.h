// The seam between the portable core and a platform backend (GTK or Win32).
// A backend translates windowing and engine events into ViewDelegate calls and applies
// the verdicts it gets back; it decides nothing itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/close_sequence.h"
#include "shell/core/icon.h"
#include "shell/core/load_failure.h"
#include "shell/core/permission_types.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/core/window_config.h"

namespace shell {

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1;
};

// Pixels of a decoded image, RGBA, row by row.
struct DecodedImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Size, position and chrome flags a page asked for with its new window, which handlers may ignore,
// and who asked, as far as the engine tells.
struct NewWindowFeatures {
  std::optional<double> x, y, width, height;
  bool toolbar = false, menubar = false, statusbar = false, scrollbars = false, resizable = false,
       fullscreen = false;
  // The user input that activated the request, numbered by the backend; none: no activation.
  std::optional<std::uint64_t> activation;
  // The origin of the document that asked, where the engine names it; empty: the top document's.
  std::string requester_origin;
};

enum class NewWindowResponse { allow, deny };

// An answer of the local asset origin.
struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::vector<std::uint8_t> body;
};

// Environment of one browser view, composed by the core from the record and the identity.
struct ViewOptions {
  std::string url;                               // first page, serialised
  std::optional<std::string> profile_dir;        // persistent profile; none: the engine's default
  std::optional<std::string> cache_dir;          // engine caches (Linux)
  bool ephemeral = false;                        // incognito: keep nothing
  std::string engine_args;                       // browser-process arguments (WebView2)
  std::string language;                          // engine UI language, e.g. "ru-RU"; empty: the engine's
  Language text_language = Language::en;         // the language of the shell's own texts, from `language`
  std::vector<std::string> languages;            // preferred languages, `language` first (Linux)
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy;              // "http://host:port" or "socks5://host:port"
  bool javascript_disabled = false;
  bool zoom_hotkeys = false;
  bool devtools = false;                         // never switched on by this build
  bool autoplay_without_gesture = true;
  std::optional<Color> background;
  std::string asset_scheme;                      // protocol name of the local asset origin
  bool asset_https = false;                      // serve the asset origin over https (WebView2)
  std::vector<std::string> bridge_scripts;       // run in the bridge's own world, top frame only
  std::vector<std::string> page_scripts;         // run in the page's world, every document
  std::string bridge_world;                      // name of the bridge's script world
  std::string app_name;                          // the product's name, which signs the page's notifications
  std::string app_id;                            // the identifier, which names the desktop entry and icon
};

class DownloadList;

// What the view's loading indication shows.
struct LoadingState {
  bool active = false;  // a load is under way: show its progress
  double progress = 0;  // the engine's estimate, from 0 to 1
  std::string notice;   // a line for the person while it loads; empty: none
};

// Where a bar of the window sits. Each slot holds at most one bar; the bars stack above the view
// in this order.
enum class BarSlot { close_question, unresponsive, permission, way_back, disk_space, page_sandbox };

// A bar above the view: a line of text and the buttons that answer it; without buttons, a notice.
struct Bar {
  std::string text;
  std::vector<std::string> buttons;
  std::optional<std::size_t> focus;  // the button that takes the keyboard as the bar shows; none: it stays
  std::function<void(std::size_t button)> answer;  // the pressed button's index
  std::optional<std::size_t> cancel;  // the button Escape stands for, the one that changes nothing; none: Escape does nothing
};

// What the file system holding a folder reports.
struct DiskSpace {
  std::uint64_t free_bytes = 0;   // available to this user
  std::uint64_t total_bytes = 0;  // the file system's size; 0 when it does not say
};

// The way back for one bridge message, on engines that answer a message themselves.
class BridgeReply {
 public:
  // Released unanswered, the page hears nothing back.
  virtual ~BridgeReply() = default;
  // Answers the message with `text`, which the bridge's own script hands on to the page; at most once.
  virtual void Send(std::string text) = 0;
};

// What a backend reports about one window and its view. Implemented by the core's Window; the
// bodies here are what a report without a listener does.
class ViewDelegate {
 public:
  virtual ~ViewDelegate() = default;
  // The page asked for a new window for an already parsed `url`; returns what to apply.
  virtual NewWindowResponse OnNewWindowRequested(const Url&, const NewWindowFeatures&) { return NewWindowResponse::deny; }
  // A bridge message arrived from the top frame of the page whose address is `page_url`; `reply`
  // answers it, or is null where answers go through NativeWindow::PostToShim.
  virtual void OnBridgeMessage(std::string_view /*message*/, std::string_view /*page_url*/,
                               std::unique_ptr<BridgeReply> /*reply*/) {}
  // A request on the local asset origin for `path` (as requested, still percent-encoded).
  // `origin`: the request's Origin header where the engine tells it, which it sends for the
  // page's own fetches and XMLHttpRequests; none for navigations and plain subresources.
  virtual std::optional<AssetResponse> OnAssetRequest(std::string_view /*path*/,
                                                      std::optional<std::string_view> /*origin*/) {
    return std::nullopt;
  }
  // The window is gone (after NativeWindow::Destroy or by other means); the native window is destroyed right after this returns.
  virtual void OnClosed() {}
  // A new document replaced the top frame's page; same-document navigations (history, fragment) are not one.
  virtual void OnDocumentReplaced() {}
  // The top frame's address changed: a load started, was redirected or committed, or the page moved in its history.
  virtual void OnAddressChanged(std::string_view /*url*/) {}
  // The window got the keyboard focus back from another window.
  virtual void OnFocusGained() {}

  // Downloads, where the engine leaves them to the host (GTK; WebView2 shows its own): the list
  // the backend reports each download's course to; none: not kept.
  virtual DownloadList* Downloads() { return nullptr; }

  // Permission requests.
  // A page asks for a permission; `answer` grants or refuses it, now or after asking the user, at
  // most once. Dropped unanswered when the page goes, which the engine takes as a refusal.
  virtual void OnPermissionRequested(const PermissionRequest&, std::function<void(bool allowed)> answer) { answer(false); }
  // A page of `origin` queries the state of the permission `name` (as the Permissions API names it).
  virtual PermissionState OnPermissionQueried(std::string_view /*origin*/, std::string_view /*name*/) {
    return PermissionState::prompt;
  }
  // The remembered notification answers, for an engine that takes them before any page asks.
  virtual NotificationOrigins RememberedNotifications() { return {}; }
  // Every remembered answer, as the user's list of them shows it.
  virtual std::vector<PermissionListEntry> RememberedPermissions() { return {}; }
  // The user reset the answer of `origin` for `kind`: the page's next request asks again.
  virtual void OnPermissionReset(std::string_view /*origin*/, PermissionKind /*kind*/) {}

  // When the service or the page fails. Loads of the shell's own pages (NativeWindow::ShowShellPage)
  // are reported only through OnDocumentReplaced, which the shell waits for before it reloads by itself.
  // The top frame started loading `url`.
  virtual void OnLoadStarted(std::string_view /*url*/) {}
  // The engine's estimate of the current load's progress, from 0 to 1.
  virtual void OnLoadProgress(double /*fraction*/) {}
  // The current load's document arrived, with `response`, and replaced what the view showed.
  virtual void OnLoadCommitted(const LoadResponse& /*response*/) {}
  // The current load ended, whether or not it failed.
  virtual void OnLoadFinished() {}
  // The top frame's load failed, before its OnLoadFinished; the engine's own error page is not shown.
  virtual void OnLoadFailed(const LoadFailure& /*failure*/) {}
  // The view's content process is gone; the view shows nothing live until it loads again.
  virtual void OnContentProcessGone(ProcessExit /*exit*/) {}
  // The content process stopped answering, or answers again.
  virtual void OnResponsivenessChanged(bool /*responsive*/) {}
  // The page waits on a question of the shell (`waiting`), or no longer: once per question each way.
  virtual void OnPageWaiting(PageWait /*question*/, bool /*waiting*/) {}
  // The system says whether the network can be reached: at first, then at each change it reports.
  virtual void OnNetworkChanged(bool /*available*/) {}

  // Closing.
  // Someone asked to close the window; the core answers, now or later, with NativeWindow::AskPageToClose or Destroy.
  virtual void OnCloseRequested(CloseRequest /*from*/) {}
  // A close of the window is under way. A later launch must not be handed this window, which may
  // be about to go: it waits for the outcome instead.
  virtual bool IsClosing() const { return false; }
  // The page's beforeunload handler asks to stay: the question to show the user, or none to leave without asking.
  virtual std::optional<LeavePageQuestion> OnLeavePageAsked() { return std::nullopt; }
  // The user answered the question OnLeavePageAsked gave: leave the page, or stay.
  virtual void OnLeavePageAnswered(bool /*leave*/) {}
};

// One native top-level window and the browser view filling it. The bodies here are for a
// backend that has nothing to do.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Hands `text` to the bridge's shim in the top frame (replies and events to the page), the way
  // Backend::BridgeListenFunction says; lost when no page is there to take it.
  virtual void PostToShim(std::string_view text) = 0;
  // The view's current address.
  virtual std::string CurrentUrl() const = 0;
  // Starts loading `url` in the view.
  virtual void Navigate(std::string_view url) = 0;
  // The addresses behind the current page in the view's history, the nearest first; empty where
  // the engine does not tell.
  virtual std::vector<std::string> BackHistory() const { return {}; }
  // Goes `steps` back in the view's history (1: the previous page).
  virtual void GoBack(int /*steps*/) {}
  // Closes the window as if the user did.
  virtual void Close() = 0;
  // Maximizes or restores the window.
  virtual void SetMaximized(bool maximized) = 0;

  // Queries answered from the real window, in physical pixels.
  virtual std::string Title() const = 0;
  virtual PhysicalSize InnerSize() const = 0;
  virtual PhysicalSize OuterSize() const = 0;
  virtual PhysicalPosition InnerPosition() const = 0;
  virtual PhysicalPosition OuterPosition() const = 0;
  virtual double ScaleFactor() const { return 1; }
  virtual bool IsFullscreen() const { return false; }
  virtual bool IsMinimized() const { return false; }
  virtual bool IsMaximized() const { return false; }
  virtual bool IsFocused() const { return false; }
  virtual bool IsDecorated() const { return true; }
  virtual bool IsResizable() const { return true; }
  virtual bool IsMaximizable() const { return true; }
  virtual bool IsMinimizable() const { return true; }
  virtual bool IsClosable() const { return true; }
  virtual bool IsVisible() const { return true; }
  virtual bool IsEnabled() const { return true; }
  virtual bool IsAlwaysOnTop() const { return false; }
  virtual Theme CurrentTheme() const { return Theme::light; }
  virtual std::optional<Monitor> CurrentMonitor() const { return std::nullopt; }

  // The window's bars.
  // Shows `bar` in `slot`, replacing the bar there. A press removes it, gives the keyboard back to
  // the page if the bar had it, then calls its answer.
  virtual void ShowBar(BarSlot /*slot*/, Bar /*bar*/) {}
  // Takes the bar in `slot` away unanswered, the keyboard back to the page if it had it; none there: nothing.
  virtual void RemoveBar(BarSlot /*slot*/) {}
  // Whether the view's pages run in a process the engine has walled off from the user's files
  // and the session; false where the system would not let that sandbox start.
  virtual bool PagesSandboxed() const { return true; }

  // When the service or the page fails.
  // Shows `html`, a page of the shell's own, in place of `url`'s page, keeping `url` as the view's
  // address (the engine's alternate content); the page's document itself has no origin of its own.
  virtual void ShowShellPage(std::string_view html, std::string_view url) = 0;
  // Runs `script`, the shell's own, in the page ShowShellPage put up (its quiet check of the address).
  virtual void RunShellPageScript(std::string_view /*script*/) {}
  // Ends the view's content process; the engine then reports it gone with ProcessExit::ended_on_request.
  virtual void TerminateContentProcess() = 0;
  // Shows the loading indication as `state` says.
  virtual void ShowLoading(const LoadingState& /*state*/) {}

  // Closing.
  // Lets the page run its beforeunload handlers; if it agrees, the view reports OnCloseRequested(page).
  virtual void AskPageToClose() = 0;
  // Hides the window and replaces its page by an empty one, so that the page's pagehide and unload
  // handlers run; OnDocumentReplaced follows once they have.
  virtual void UnloadPage() = 0;
  // Destroys the window and its view now, asking nobody; OnClosed follows. `stop_page`: the page did
  // not finish, so it is stopped rather than waited for.
  virtual void Destroy(bool stop_page) = 0;
};

// A pending timer of the loop; dropping it cancels the call if it has not run yet.
class Timer {
 public:
  virtual ~Timer() = default;
};

// What a backend reports about the whole application. Implemented by the core's App.
class AppDelegate {
 public:
  virtual ~AppDelegate() = default;
  // The system asked the application to end (SIGTERM, SIGINT, SIGHUP, the session's end).
  virtual void OnEndSignal() {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Creates the event loop on the calling thread, reporting to `app`; fails off the main thread or without a display.
  virtual Result<void> Init(AppDelegate& app) = 0;
  // Whether the browser engine's runtime is installed; asked once, after Init.
  virtual bool RuntimePresent() const { return true; }
  // Creates a window and its view from the record, applies the icon, starts loading options.url.
  virtual Result<std::unique_ptr<NativeWindow>> CreateNativeWindow(const WindowConfig& record,
                                                                   const ViewOptions& options, const Icon& icon,
                                                                   ViewDelegate* delegate) = 0;
  // Runs `task` on the loop's thread once the loop is running; may be called from any thread.
  virtual void PostTask(std::function<void()> task) = 0;
  // Runs `task` once on the loop's thread after `delay`, unless the returned timer is dropped first.
  virtual std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs the event loop until Quit; returns the code given to Quit.
  virtual int Run() = 0;
  // Asks the loop to stop with `code`.
  virtual void Quit(int code) = 0;
  // All monitors, the primary first.
  virtual std::vector<Monitor> Monitors() const { return {}; }
  // The cursor's position on the screen.
  virtual PhysicalPosition CursorPosition() const { return {}; }
  // What the file system holding `folder` has free; none when it cannot tell.
  virtual std::optional<DiskSpace> FreeSpace(const std::string& /*folder*/) const { return std::nullopt; }
  // Decodes an encoded image (PNG, ICO and what else the system reads) into RGBA pixels.
  virtual Result<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes) const = 0;
  // Origin of the local asset origin for protocol `scheme`, without a trailing "/".
  virtual std::string AssetOrigin(std::string_view scheme, bool https) const = 0;
  // JavaScript expression, run in the bridge's world, whose value posts one string to
  // ViewDelegate::OnBridgeMessage; `handler` names the bridge's message handler. Where the post
  // returns a promise, it settles with the text given to BridgeReply::Send, or with no text.
  virtual std::string BridgePostFunction(std::string_view handler) const = 0;
  // JavaScript expression, run in the bridge's world, whose value is a function that takes the shim's
  // receiver and makes the texts of NativeWindow::PostToShim reach it; or `null` where PostToShim
  // calls the receiver by a script (Bridge::ReceiveScript).
  virtual std::string BridgeListenFunction() const = 0;

  // Claims the profile folder `profile` (none: the engine's default) for this run of `app_id` before
  // anything touches it; called before Init, so a launch that hands over starts no toolkit. False: a
  // running instance holds it and was asked to show its window, so this process must end with 0 at
  // once. True where instances share one engine session anyway.
  virtual Result<bool> ClaimProfile(std::string_view /*app_id*/, const std::optional<std::string>& /*profile*/) {
    return true;
  }
};

// The backend of the platform this build targets; one .cpp per platform defines it.
std::unique_ptr<Backend> CreatePlatformBackend();

}  // namespace shell
