/*
 * Decides which addresses may go to the system's handlers, and in what form. CheckExternalOpen and
 * IsSystemHandoff both judge the scheme through Classify, while WithoutMailAttachments rewrites
 * the query of a mail address. The public functions do not call one another, so applying more than
 * one is up to the caller. Only NewWindowGate keeps state, the activation it spent last.
 */
#include "shell/core/link_policy.h"

#include <string>

namespace shell {
namespace {

enum class ExternalScheme { http, https, mailto, tel, other };

ExternalScheme Classify(const std::string& scheme) {
  // Url keeps schemes in lower case.
  if (scheme == "http") return ExternalScheme::http;
  if (scheme == "https") return ExternalScheme::https;
  if (scheme == "mailto") return ExternalScheme::mailto;
  if (scheme == "tel") return ExternalScheme::tel;
  return ExternalScheme::other;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter's name as the mail program reads it: percent-decoded, in lower case.
std::string DecodedName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only a complete escape is decoded: "%41ttach" becomes "attach", while a "%" without two hex
    // digits after it stays as it is.
    if (c == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
        HexValue(name[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
      i += 2;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Without a "=" `find` gives npos and the whole parameter is taken as the name.
bool NamesAttachment(std::string_view parameter) {
  const std::string name = DecodedName(parameter.substr(0, parameter.find('=')));
  return name == "attach" || name == "attachment";
}

}  // namespace

// Copies the parameters it keeps in their own spelling; decoding serves the comparison only.
// "subject=a&Attach=x&body=b" becomes "subject=a&body=b".
Url WithoutMailAttachments(const Url& url) {
  if (url.scheme != "mailto" || !url.query) return url;
  Url out = url;
  std::string kept;
  bool removed = false;
  std::string_view rest = *url.query;
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view parameter = rest.substr(0, amp);
    if (NamesAttachment(parameter)) {
      removed = true;
    } else {
      if (!kept.empty()) kept += '&';
      kept += parameter;
    }
    // The last parameter has no "&" after it. Going on would add 1 to npos, which wraps to 0, and
    // the loop would never end.
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // Rebuilding can drop an empty leading parameter, so an address with nothing to remove is
  // returned as it came.
  if (!removed) return url;
  if (kept.empty()) out.query.reset();
  else out.query = kept;
  return out;
}

Result<void> NewWindowGate::Admit(bool third_party, std::optional<std::uint64_t> activation) {
  // Leaves before `spent_` is touched, so the service's own requests use up no activation.
  if (!third_party) return Ok();
  if (!activation) return MakeError("third-party content asked without a user action");
  // `activation` holds a value here and `spent_` starts empty, so the first activation passes,
  // even one numbered 0.
  if (spent_ == activation) return MakeError("third-party content asked again for one user action");
  spent_ = activation;
  return Ok();
}

Result<void> CheckExternalOpen(const Url& url) {
  switch (Classify(url.scheme)) {
    case ExternalScheme::http:
    case ExternalScheme::https:
    case ExternalScheme::mailto:
    case ExternalScheme::tel:
      return Ok();
    case ExternalScheme::other:
      break;
  }
  return MakeError("addresses with the scheme `" + url.scheme + "` are not opened outside the shell");
}

bool IsSystemHandoff(const Url& url) {
  const ExternalScheme scheme = Classify(url.scheme);
  return scheme == ExternalScheme::mailto || scheme == ExternalScheme::tel;
}

}  // namespace shell
