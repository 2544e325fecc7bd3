/*
 * Chooses the address kind by scheme alone, compared case-sensitively; never yields an AppPage.
 */
#include "shell/core/window_config.h"

namespace shell {

WebviewUrl MakeWebviewUrl(Url url) {
  if (url.scheme == "http" || url.scheme == "https") return ExternalUrl{std::move(url)};
  return CustomProtocolUrl{std::move(url)};
}

}  // namespace shell
