// Pages' permission requests: the rules (who may ask, what was answered before), the file in the
// profile folder that remembers the answers, and the question the user is asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/permission_types.h"
#include "shell/core/result.h"
#include "shell/core/texts.h"
#include "shell/core/url.h"

namespace shell {

enum class PermissionAnswer { allow, deny };

// The file of remembered answers in the profile folder.
inline constexpr std::string_view kPermissionFileName = "permissions.json";

// Remembered answers by origin ("scheme://host[:port]") and kind.
using PermissionAnswers = std::map<std::pair<std::string, PermissionKind>, PermissionAnswer>;

// The name of `kind` in the file and in the Permissions API, and back; unknown names give none.
std::string_view PermissionKindName(PermissionKind kind);
std::optional<PermissionKind> PermissionKindFromName(std::string_view name);

// Whether pages of `url` may ask at all: https, or http on this machine's loopback.
bool IsSecureOrigin(const Url& url);

// The file's text, and back. Any flaw (syntax, version, an origin that is not one, a kind or
// answer the shell does not know) makes the whole file damaged: the error says what.
Result<PermissionAnswers> ParsePermissionFile(std::string_view text);
std::string SerializePermissionFile(const PermissionAnswers& answers);

// The verdict's action for `request`: frames, insecure origins and unknown kinds are refused;
// a request is granted only when every kind it names was allowed, refused when any was denied.
PermissionVerdict::Action DecidePermission(const PermissionAnswers& answers, const PermissionRequest& request);

// The state a page of `origin` (serialised) is told for the permission `name`.
PermissionState QueryPermission(const PermissionAnswers& answers, std::string_view origin, std::string_view name);

// The bar's question for `request` in `language`: "<host> asks for: <what>".
std::string PermissionQuestion(const PermissionRequest& request, Language language);

// Every remembered answer as the user's list shows it, by origin then kind.
std::vector<PermissionListEntry> PermissionList(const PermissionAnswers& answers, Language language);

// The remembered answers of one profile, kept in a file of its folder.
class PermissionMemory {
 public:
  // Reads the file at `path`; none keeps answers in memory only. A missing file is empty; an
  // unreadable or damaged one is treated as empty and replaced at once, with one stderr line.
  explicit PermissionMemory(std::optional<std::string> path);

  const PermissionAnswers& answers() const { return answers_; }

  // Decides `request` and, when the user must be asked, words the question in `language`.
  PermissionVerdict Decide(const PermissionRequest& request, Language language) const;
  // Remembers the user's answer to `request` for each of its kinds and writes the file.
  void Remember(const PermissionRequest& request, PermissionAnswer answer);
  // The notification answers, for engines that take them before a page asks.
  NotificationOrigins Notifications() const;
  // Forgets the answer of `origin` for `kind` and writes the file; false when none was remembered.
  bool Forget(const std::string& origin, PermissionKind kind);

 private:
  // Replaces the file with the answers' text, atomically.
  Result<void> Save() const;

  std::optional<std::string> path_;
  PermissionAnswers answers_;
};

}  // namespace shell
