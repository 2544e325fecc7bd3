// What a later launch tells the running instance when it hands over, and whether the instance
// takes it. One vocabulary for both ways in: the keys of org.freedesktop.Application.Activate's
// platform data on the session bus, and "key=value" lines, ended by an empty line, on the profile's
// socket. A key a launch does not know is skipped, so a newer launch may say more.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

inline constexpr std::string_view kHandoverStartupIdKey = "desktop-startup-id";
// The key under which org.freedesktop.Application's Activate carries the launcher's token.
inline constexpr std::string_view kHandoverActivationTokenKey = "activation-token";
inline constexpr std::string_view kHandoverProfileKey = "veltarin-profile";
// A whole message, path included; anything longer is no launch of ours.
inline constexpr std::size_t kMaxHandoverMessage = 8192;

struct Handover {
  std::string startup_id;  // the launch's startup notification id; empty: none
  // The profile folder the launch would run on; empty: the engine's default. None: not said, as
  // when the desktop asks the application to show itself.
  std::optional<std::string> profile;
  // The launch's Wayland activation token: a compositor focuses a window only for a token it gave
  // the launcher. Empty: none.
  std::string activation_token;
};

// A startup id or activation token as a window may be given it: printable ASCII and under 512
// bytes, else empty (the window is still presented, only without the launch's time or token).
std::string CleanStartupId(std::string_view id);

// The message a launch writes on the socket.
std::string FormatHandover(const Handover& handover);
// Whether `received` holds a whole message: its ending empty line has come.
bool HandoverComplete(std::string_view received);
// The message read back. Refused: no ending empty line, text after it, over the size limit, a line
// without "=", a NUL byte, or fields HandoverFromFields refuses.
Result<Handover> ParseHandover(std::string_view message);

struct HandoverField {
  std::string_view key, value;
};
// The hand-over that `fields` make. Refused: a key of ours given twice, or a profile that is neither empty
// nor absolute.
Result<Handover> HandoverFromFields(std::span<const HandoverField> fields);

enum class HandoverVerdict {
  present,        // the instance shows its window; the launch ends
  ending,         // the instance is going away: the launch waits for the profile, then starts
  other_profile,  // the instance runs another profile: the launch goes on by itself
};

struct InstanceFacts {
  // The shell is ending, or its window is on its way out: presenting it would show the user a
  // window that then goes, and the launch would have ended for nothing.
  bool ending = false;
  std::optional<std::string> profile;  // the instance's own; none: the engine's default
  // Whether two different paths name one folder (links, "..", a second mount).
  std::function<bool(const std::string&, const std::string&)> same_folder;
};

HandoverVerdict JudgeHandover(const Handover& handover, const InstanceFacts& facts);

}  // namespace shell
