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

// The startup id a handover message over the profile's socket carries: the text before the first
// newline. Empty when there is none, or when the line is over the limit or holds anything but
// printable ASCII: the window is still presented, only without the launch's time.
std::string StartupIdOfHandover(std::string_view message);

// Settles the session bus before the toolkit starts and returns its address. Without one, points
// DBUS_SESSION_BUS_ADDRESS at nowhere, so that neither the toolkit's accessibility bridge nor the
// engine's processes start a bus of their own (which outlives the shell).
std::optional<std::string> SettleSessionBus();

class SingleInstance {
 public:
  struct Hooks {
    std::function<bool()> running;                         // false once the shell is ending
    std::function<void(const std::string& startup_id)> present;  // raises and focuses the windows
  };
  explicit SingleInstance(Hooks hooks);
  ~SingleInstance();

  // Makes this process the running instance of `app_id` on `profile` (none: the engine's default,
  // so only the bus can tell), or hands over to the running one and returns false.
  Result<bool> Claim(std::string_view app_id, const std::optional<std::string>& profile,
                     const std::optional<std::string>& bus_address);

  // What a running instance does for another launch; true if it took the request.
  bool Present(const std::string& startup_id);

 private:
  struct Bus;
  struct Profile;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Profile> profile_;
  Hooks hooks_;
};

}  // namespace shell::gtk
