/*
 * Decides pages' permission requests from remembered answers and keeps those answers in a JSON
 * file. PermissionMemory loads the file once, on construction, and then works on its map in
 * memory; Remember and Forget change the map first and rewrite the whole file after, so a failed
 * write leaves the map ahead of the file. The rules are free functions that take the map as an
 * argument, which lets Decide and Remember share DecidePermission.
 */
#include "shell/core/permissions.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "shell/core/fatal.h"
#include "shell/core/os.h"

namespace shell {
namespace {

// Raising this makes ParsePermissionFile reject files already written, and the PermissionMemory
// constructor then replaces them with an empty one.
constexpr int kFileVersion = 1;
// Far more than any real profile's answers; a larger file is damaged.
constexpr std::size_t kMaxFileBytes = 1 << 20;

struct KindEntry {
  PermissionKind kind;
  std::string_view name;  // as the Permissions API names it
  Text text;       // in the bar's question
  Text list_text;  // in the list of remembered answers
};
// Each enumerator needs a row, since Entry dereferences its search result without testing for the
// end. The names are also keys in the file: after a rename, a file holding the old name is
// rejected whole.
constexpr std::array<KindEntry, 5> kKinds{{
    {PermissionKind::notifications, "notifications", Text::permission_notifications,
     Text::site_permission_notifications},
    {PermissionKind::geolocation, "geolocation", Text::permission_geolocation, Text::site_permission_geolocation},
    {PermissionKind::microphone, "microphone", Text::permission_microphone, Text::site_permission_microphone},
    {PermissionKind::camera, "camera", Text::permission_camera, Text::site_permission_camera},
    {PermissionKind::clipboard_read, "clipboard-read", Text::permission_clipboard_read,
     Text::site_permission_clipboard_read},
}};

const KindEntry& Entry(PermissionKind kind) {
  return *std::find_if(kKinds.begin(), kKinds.end(), [&](const KindEntry& e) { return e.kind == kind; });
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // The suffix alone is 10 characters, so a longer host has something before the dot:
  // app.localhost passes, .localhost does not.
  if (host.size() > 10 && host.ends_with(".localhost")) return true;
  // 127.0.0.0/8: the parser has already normalised IPv4 addresses to dotted decimal.
  return host.starts_with("127.") && std::all_of(host.begin(), host.end(), [](char c) {
           // Keeps a name such as 127.example from passing on its prefix alone.
           return (c >= '0' && c <= '9') || c == '.';
         });
}

// The origin a serialised origin stands for, or none when the text is not exactly one.
std::optional<Url> ParseOrigin(std::string_view text) {
  auto url = ParseUrl(text);
  // An address with a path parses too, but its origin then differs from the text. Map keys compare
  // byte for byte, so an origin stored in another spelling would not be found again.
  if (!url || url->Origin().empty() || url->Origin() != text) return std::nullopt;
  return *url;
}

// Gives the parsed URL rather than the origin text; unlike ParseOrigin it accepts a full page
// address, and callers take Origin() of the result as the key.
std::optional<Url> OriginOf(std::string_view page_url) {
  auto url = ParseUrl(page_url);
  if (!url || url->Origin().empty()) return std::nullopt;
  return *url;
}

std::optional<PermissionAnswer> Lookup(const PermissionAnswers& answers, const std::string& origin,
                                       PermissionKind kind) {
  auto it = answers.find({origin, kind});
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string_view PermissionKindName(PermissionKind kind) { return Entry(kind).name; }

std::optional<PermissionKind> PermissionKindFromName(std::string_view name) {
  for (const KindEntry& e : kKinds)
    if (e.name == name) return e.kind;
  return std::nullopt;
}

bool IsSecureOrigin(const Url& url) {
  if (url.scheme == "https") return true;
  return url.scheme == "http" && IsLoopbackHost(url.host);
}

Result<PermissionAnswers> ParsePermissionFile(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return MakeError("not JSON");
  if (!json.is_object()) return MakeError("not an object");
  const auto version = json.find("version");
  // The integer test comes before the conversion, which would throw on a string and turn 1.5 into
  // 1.
  if (version == json.end() || !version->is_number_integer() || version->get<int>() != kFileVersion)
    return MakeError("unknown version");
  const auto origins = json.find("answers");
  if (origins == json.end() || !origins->is_object()) return MakeError("no answers");
  PermissionAnswers answers;
  for (const auto& [origin, kinds] : origins->items()) {
    if (!ParseOrigin(origin)) return MakeError("`" + origin + "` is not an origin");
    if (!kinds.is_object()) return MakeError("the answers of `" + origin + "` are not an object");
    for (const auto& [name, answer] : kinds.items()) {
      const auto kind = PermissionKindFromName(name);
      if (!kind) return MakeError("unknown kind `" + name + "`");
      // A value that is not a string equals neither word, so it ends in the error branch too.
      if (answer == "allow") answers[{origin, *kind}] = PermissionAnswer::allow;
      else if (answer == "deny") answers[{origin, *kind}] = PermissionAnswer::deny;
      else return MakeError("unknown answer for `" + name + "` of `" + origin + "`");
    }
  }
  return answers;
}

std::string SerializePermissionFile(const PermissionAnswers& answers) {
  // Starts as an object because a default json value is null, which ParsePermissionFile would
  // reject when there are no answers to add.
  nlohmann::json origins = nlohmann::json::object();
  for (const auto& [key, answer] : answers)
    origins[key.first][std::string(PermissionKindName(key.second))] = answer == PermissionAnswer::allow ? "allow" : "deny";
  return nlohmann::json{{"version", kFileVersion}, {"answers", origins}}.dump(2) + "\n";
}

PermissionVerdict::Action DecidePermission(const PermissionAnswers& answers, const PermissionRequest& request) {
  using Action = PermissionVerdict::Action;
  // An empty list has to be refused here: the loop below would run zero times and leave
  // all_allowed true.
  if (!request.from_top_frame || request.kinds.empty()) return Action::deny;
  const auto url = OriginOf(request.page_url);
  if (!url || !IsSecureOrigin(*url)) return Action::deny;
  const std::string origin = url->Origin();
  bool all_allowed = true;
  for (PermissionKind kind : request.kinds) {
    const auto answer = Lookup(answers, origin, kind);
    // One denial decides the request, whatever the order of kinds. With microphone allowed, an
    // unanswered camera gives ask and a denied camera gives deny.
    if (answer == PermissionAnswer::deny) return Action::deny;
    all_allowed = all_allowed && answer == PermissionAnswer::allow;
  }
  return all_allowed ? Action::allow : Action::ask;
}

PermissionState QueryPermission(const PermissionAnswers& answers, std::string_view origin, std::string_view name) {
  // Told as a request of the same page would be answered, so that a page that checks first and
  // asks second sees one story.
  const auto kind = PermissionKindFromName(name);
  const auto url = ParseOrigin(origin);
  if (!kind || !url || !IsSecureOrigin(*url)) return PermissionState::denied;
  // ParseOrigin has shown that the text equals its own serialised origin, so it serves as the key
  // unchanged.
  const auto answer = Lookup(answers, std::string(origin), *kind);
  if (!answer) return PermissionState::prompt;
  return *answer == PermissionAnswer::allow ? PermissionState::granted : PermissionState::denied;
}

std::string PermissionQuestion(const PermissionRequest& request, Language language) {
  const auto url = OriginOf(request.page_url);
  std::string what;
  for (std::size_t i = 0; i < request.kinds.size(); ++i) {
    // The separator goes before each kind but the first, and the last kind gets the joining word:
    // three kinds read "a, b and c", two read "a and b".
    if (i > 0) what += i + 1 == request.kinds.size() ? Tr(Text::permission_and, language) : std::string_view(", ");
    what += Tr(Entry(request.kinds[i]).text, language);
  }
  return Tr(Text::permission_request, language, {{"host", url ? url->host : request.page_url}, {"what", what}});
}

// ---- PermissionMemory ----

PermissionMemory::PermissionMemory(std::optional<std::string> path) : path_(std::move(path)) {
  // A missing file returns before the read, so a first start gives no warning and writes nothing
  // until an answer changes.
  if (!path_ || !FileExists(*path_)) return;
  auto bytes = ReadOwnFile(*path_, kMaxFileBytes);
  auto parsed = bytes ? ParsePermissionFile({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                      : Result<PermissionAnswers>(bytes.error());
  if (!parsed) {
    // answers_ is still empty here, so this writes a valid file without answers, and the next
    // start does not meet the same damage.
    const auto replaced = Save();
    WriteStderrLine("permissions: cannot use `" + *path_ + "` (" + parsed.error().message + "); " +
                    (replaced ? std::string("replaced with an empty one")
                              : "could not replace it either (" + replaced.error().message + ")") +
                    ", so no earlier answer is remembered");
    return;
  }
  answers_ = std::move(*parsed);
}

PermissionVerdict PermissionMemory::Decide(const PermissionRequest& request, Language language) const {
  PermissionVerdict verdict;
  verdict.action = DecidePermission(answers_, request);
  if (verdict.action == PermissionVerdict::Action::ask) {
    verdict.question = PermissionQuestion(request, language);
    verdict.allow_label = Tr(Text::allow, language);
    verdict.deny_label = Tr(Text::deny, language);
  }
  return verdict;
}

void PermissionMemory::Remember(const PermissionRequest& request, PermissionAnswer answer) {
  // Only what could have been asked is remembered.
  if (DecidePermission(answers_, request) != PermissionVerdict::Action::ask) return;
  // An ask verdict is reached only after the address gave an origin, so the result has a value to
  // dereference.
  const std::string origin = OriginOf(request.page_url)->Origin();
  // Kinds answered before are overwritten too: with microphone allowed and camera unanswered,
  // denying the joint request stores deny for both.
  for (PermissionKind kind : request.kinds) answers_[{origin, kind}] = answer;
  // Without a path Save returns Ok, so a failure means path_ has a value for the message.
  if (auto saved = Save(); !saved)
    WriteStderrLine("permissions: cannot write `" + *path_ + "` (" + saved.error().message +
                    "); answers are kept until the shell ends");
}

std::vector<PermissionListEntry> PermissionList(const PermissionAnswers& answers, Language language) {
  std::vector<PermissionListEntry> out;
  for (const auto& [key, answer] : answers)
    out.push_back({key.first, key.second, std::string(Tr(Entry(key.second).list_text, language)),
                   std::string(Tr(answer == PermissionAnswer::allow ? Text::site_permissions_allowed
                                                                    : Text::site_permissions_denied,
                                  language))});
  return out;
}

bool PermissionMemory::Forget(const std::string& origin, PermissionKind kind) {
  // When nothing is erased the file is not rewritten. After an erase the result is true even if
  // the write fails, because the map no longer holds the answer.
  if (answers_.erase({origin, kind}) == 0) return false;
  if (auto saved = Save(); !saved)
    WriteStderrLine("permissions: cannot write `" + *path_ + "` (" + saved.error().message +
                    "); the reset holds until the shell ends");
  return true;
}

NotificationOrigins PermissionMemory::Notifications() const {
  NotificationOrigins out;
  // The map holds one answer per origin and kind, so an origin lands in at most one of the two
  // lists.
  for (const auto& [key, answer] : answers_)
    if (key.second == PermissionKind::notifications)
      (answer == PermissionAnswer::allow ? out.allowed : out.denied).push_back(key.first);
  return out;
}

Result<void> PermissionMemory::Save() const {
  if (!path_) return Ok();
  return WriteFileAtomically(*path_, SerializePermissionFile(answers_));
}

}  // namespace shell
