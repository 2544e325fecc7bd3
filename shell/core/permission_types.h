// What a backend and the core say to each other about a page's permission request.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The powerful features a page may ask for; anything else is refused.
enum class PermissionKind { notifications, geolocation, microphone, camera, clipboard_read };

// One request of a page, as the engine reports it.
struct PermissionRequest {
  std::string page_url;                // the top frame's address
  bool from_top_frame = true;          // false when the engine says a frame asked
  std::vector<PermissionKind> kinds;   // empty: the engine asked for a kind the shell does not know
};

// What to do with a request: grant or refuse it at once, or ask the user with `question`.
struct PermissionVerdict {
  enum class Action { allow, deny, ask };
  Action action = Action::deny;
  std::string question;                // the bar's text, when asking
  std::string allow_label, deny_label; // its two buttons, in this order
};

// The answer to a page's query of a permission's state, as the Permissions API names it.
enum class PermissionState { granted, denied, prompt };

// A question of the shell that the page waits on until the user answers it.
enum class PageWait { permission, clipboard, alert, confirm, prompt, file_chooser, authentication };

// One remembered answer as the user sees it listed, worded in the window's language.
struct PermissionListEntry {
  std::string origin;       // "scheme://host[:port]"
  PermissionKind kind;
  std::string kind_text;    // "Уведомления"
  std::string answer_text;  // "разрешено" / "запрещено"
  bool operator==(const PermissionListEntry&) const = default;
};

// Origins ("scheme://host[:port]") whose notification answers are remembered.
struct NotificationOrigins {
  std::vector<std::string> allowed, denied;
};

}  // namespace shell
