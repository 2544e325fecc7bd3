// One running instance per profile. Two processes on one profile would each have their own network
// process over the same files, so a sign-in in one would not reach the other: a later launch hands
// over to the running instance, which raises its window, and ends.
//
// On the session bus the running instance owns the name of the application identifier and answers
// org.freedesktop.Application.Activate. It also holds a lock on a file in the profile folder, and
// listens on a socket beside it: a launch that has no session bus finds the lock taken and asks
// through the socket. Nothing here ever starts a bus of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell::gtk {

// DBUS_SESSION_BUS_ADDRESS when set and not empty; else the user bus socket "<runtime dir>/bus"
// when `runtime_dir` is absolute and `is_socket` says that is a socket; else none.
std::optional<std::string> SessionBusAddress(std::optional<std::string_view> env_address,
                                             std::optional<std::string_view> runtime_dir,
                                             const std::function<bool(const std::string&)>& is_socket);

// The object path of an application identifier: "ru.veltarin.desktop" → "/ru/veltarin/desktop";
// "-" becomes "_", as the object path grammar has no "-".
std::string ApplicationObjectPath(std::string_view app_id);

// What a launch hands to the running instance so that its window may take the focus: the
// launcher's startup id (X11: it carries the launch's time) and its activation token (Wayland:
// the compositor focuses a window only for a token it gave the launcher). Either may be empty.
struct Activation {
  std::string startup_id;
  std::string activation_token;
};

// The startup id a handover message over the profile's socket carries: the text before the first
// newline. Empty when there is none, or when the line is over the limit or holds anything but
// printable ASCII: the window is still presented, only without the launch's time.
std::string StartupIdOfHandover(std::string_view message);

// The activation token of a handover message: a later line "activation-token=<token>", held to
// the rules of the startup id's line; empty when there is none or it breaks them. Lines it does
// not know are left to others.
std::string ActivationTokenOfHandover(std::string_view message);

// The handover message of `activation`, ended by the sender shutting its side.
std::string HandoverMessage(const Activation& activation);

// The activation this process was launched with, from XDG_ACTIVATION_TOKEN and
// DESKTOP_STARTUP_ID, which it then removes from its environment: a token is good for one
// activation, and a program the shell starts must not spend it.
Activation TakeLaunchActivation();

// Settles the session bus before the toolkit starts and returns its address. Without one, points
// DBUS_SESSION_BUS_ADDRESS at nowhere, so that neither the toolkit's accessibility bridge nor the
// engine's processes start a bus of their own (which outlives the shell).
std::optional<std::string> SettleSessionBus();

class SingleInstance {
 public:
  struct Hooks {
    std::function<bool()> running;                         // false once the shell is ending
    std::function<void(const Activation& activation)> present;  // raises and focuses the windows
  };
  explicit SingleInstance(Hooks hooks);
  ~SingleInstance();

  // Makes this process the running instance of `app_id` on `profile` (none: the engine's default,
  // so only the bus can tell), or hands over to the running one and returns false.
  Result<bool> Claim(std::string_view app_id, const std::optional<std::string>& profile,
                     const std::optional<std::string>& bus_address);

  // What a running instance does for another launch; true if it took the request.
  bool Present(const Activation& activation);

  // This process's own launch, once it is the running instance: its first window is the one
  // the launcher waits for.
  const Activation& launch() const { return launch_; }

 private:
  struct Bus;
  struct Profile;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Profile> profile_;
  Hooks hooks_;
  Activation launch_;
};

}  // namespace shell::gtk
