/*
 * Words the shell's dialogs: a title from the page's host, and a sign-in text of one or two parts.
 */
#include "shell/core/dialogs.h"

#include "shell/core/url.h"

namespace shell {

std::string DialogTitle(std::string_view page_url, std::string_view fallback) {
  auto url = ParseUrl(page_url);
  // An address that can't be parsed gets the fallback too.
  if (!url || url->host.empty()) return std::string(fallback);
  return url->host;
}

std::string SignInMessage(std::string_view host, std::string_view realm, bool proxy, Language language) {
  std::string text = Tr(proxy ? Text::auth_proxy_message : Text::auth_message, language, {{"host", host}});
  if (!realm.empty()) text += "\n" + Tr(Text::auth_realm, language, {{"realm", realm}});
  return text;
}

}  // namespace shell
