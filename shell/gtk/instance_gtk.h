// One running instance per profile. Two processes on one profile would each have their own network
// process over the same files, so a sign-in in one would not reach the other: a later launch hands
// over to the running instance, which raises its window, and ends.
//
// The profile's lock says who runs it: a launch that finds the lock free runs alone, whoever holds
// the bus name. One that finds it taken asks the holder through the socket beside the lock, which
// only the user can reach and which works with or without a session bus. The running instance also
// owns the name of the application identifier on the session bus, when it can, and answers
// org.freedesktop.Application.Activate for the desktop. Nothing here ever starts a bus of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/handover.h"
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

// This process's launch as a hand-over: the launcher's startup id (X11: it carries the launch's
// time) and activation token (Wayland), taken from DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN,
// which it then removes from its environment: a token is good for one activation, and a program
// the shell starts must not spend it. Names no profile.
Handover TakeLaunchActivation();

// Settles the session bus before the toolkit starts and returns its address. Without one, points
// DBUS_SESSION_BUS_ADDRESS at nowhere, so that neither the toolkit's accessibility bridge nor the
// engine's processes start a bus of their own (which outlives the shell).
std::optional<std::string> SettleSessionBus();

class SingleInstance {
 public:
  struct Hooks {
    // The shell is ending, or every window it has is closing: see InstanceFacts::ending.
    std::function<bool()> ending;
    // Raises and focuses the windows, with the startup id or token the launch brought.
    std::function<void(const Handover& handover)> present;
  };
  explicit SingleInstance(Hooks hooks);
  ~SingleInstance();

  // Makes this process the running instance of `app_id` on `profile` (none: the engine's default,
  // so only the bus can tell), or hands over to the running one and returns false.
  Result<bool> Claim(std::string_view app_id, const std::optional<std::string>& profile,
                     const std::optional<std::string>& bus_address);

  // What a running instance does for another launch, or for the desktop.
  HandoverVerdict Present(const Handover& handover);

  // The loop has ended: later launches find nobody listening, and wait for the lock instead of for
  // an answer that cannot come.
  void StopListening();

  // This process's own launch, once it is the running instance: its first window is the one
  // the launcher waits for.
  const Handover& launch() const { return launch_; }

 private:
  struct Bus;
  struct Profile;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Profile> profile_;
  std::optional<std::string> profile_path_;  // as claimed; none: the engine's default
  Hooks hooks_;
  Handover launch_;
};

}  // namespace shell::gtk
