/*
 * Writes, reads and judges the message by which a launch hands over to a running instance.
 * FormatHandover and ParseHandover are the two ends of the line format, with HandoverComplete
 * telling a reader when to stop collecting. ParseHandover only splits lines into fields; the rules
 * for keys and values sit in HandoverFromFields, which can also be given fields from elsewhere.
 * JudgeHandover then compares the result with the instance's own state.
 */
#include "shell/core/handover.h"

#include <vector>

namespace shell {

namespace {

constexpr std::size_t kMaxStartupId = 511;

}  // namespace

std::string CleanStartupId(std::string_view id) {
  if (id.size() > kMaxStartupId) return {};
  // Newlines fall outside this range, so a cleaned value cannot break the line format.
  for (unsigned char c : id)
    if (c < 0x20 || c > 0x7e) return {};
  return std::string(id);
}

std::string FormatHandover(const Handover& handover) {
  std::string out;
  if (!handover.startup_id.empty()) {
    out.append(kHandoverStartupIdKey).append("=").append(handover.startup_id).append("\n");
  }
  if (!handover.activation_token.empty()) {
    out.append(kHandoverActivationTokenKey).append("=").append(handover.activation_token).append("\n");
  }
  // An empty profile is still written, as "key=" with nothing after it, because it means the
  // default one; only an unset profile is left out.
  if (handover.profile) out.append(kHandoverProfileKey).append("=").append(*handover.profile).append("\n");
  out += '\n';
  return out;
}

bool HandoverComplete(std::string_view received) {
  // A hand-over without fields is a lone newline, which holds no "\n\n" and needs the first test.
  return received.starts_with('\n') || received.find("\n\n") != std::string_view::npos;
}

Result<Handover> ParseHandover(std::string_view message) {
  if (message.size() > kMaxHandoverMessage) return MakeError("the hand-over is over the size limit");
  if (message.find('\0') != std::string_view::npos) return MakeError("the hand-over holds a NUL byte");
  std::vector<HandoverField> fields;
  for (;;) {
    const std::size_t end = message.find('\n');
    if (end == std::string_view::npos) return MakeError("the hand-over has no ending empty line");
    const std::string_view line = message.substr(0, end);
    message.remove_prefix(end + 1);
    if (line.empty()) break;
    // The first "=" splits the line, so a value may hold more of them, as in the path "/a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return MakeError("a hand-over line has no `=`");
    // The fields are views into the message; HandoverFromFields copies what it keeps.
    fields.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  if (!message.empty()) return MakeError("the hand-over goes on after its ending empty line");
  return HandoverFromFields(fields);
}

Result<Handover> HandoverFromFields(std::span<const HandoverField> fields) {
  Handover out;
  // Flags are needed because a refused id is stored as empty, which would look like one not given
  // yet.
  bool have_startup_id = false, have_token = false;
  for (const auto& [key, value] : fields) {
    if (key == kHandoverStartupIdKey) {
      if (have_startup_id) return MakeError("the hand-over gives its startup id twice");
      have_startup_id = true;
      out.startup_id = CleanStartupId(value);
    } else if (key == kHandoverActivationTokenKey) {
      if (have_token) return MakeError("the hand-over gives its activation token twice");
      have_token = true;
      out.activation_token = CleanStartupId(value);
    } else if (key == kHandoverProfileKey) {
      if (out.profile) return MakeError("the hand-over names its profile twice");
      if (!value.empty() && !value.starts_with('/')) return MakeError("the hand-over's profile is not an absolute path");
      out.profile = std::string(value);
    }
  }
  return out;
}

HandoverVerdict JudgeHandover(const Handover& handover, const InstanceFacts& facts) {
  // The profile is judged before `ending`, so a launch for another profile is not told to wait. A
  // hand-over that names no profile suits any instance.
  if (handover.profile) {
    const std::string& theirs = *handover.profile;
    // An empty profile is the engine's default, which is the instance's only when it has no folder.
    if (theirs.empty() != !facts.profile) return HandoverVerdict::other_profile;
    // `same_folder` may be unset, and is asked only when the paths differ as text.
    if (facts.profile && theirs != *facts.profile && !(facts.same_folder && facts.same_folder(theirs, *facts.profile)))
      return HandoverVerdict::other_profile;
  }
  return facts.ending ? HandoverVerdict::ending : HandoverVerdict::present;
}

}  // namespace shell
