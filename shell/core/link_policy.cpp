#include "shell/core/link_policy.h"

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

}  // namespace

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
