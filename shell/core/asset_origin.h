// What a path on the shell's own asset origin answers. Portable: backends
// pass the raw request path and serve the answer as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/asset_provider.h"

namespace shell {

struct ResolvedAsset {
  std::string key;               // the table key that answered
  std::string_view contentType;  // derived from the key's extension
  std::vector<std::uint8_t> body;
};

// Steps 1-3: drop one trailing "/", percent-decode, empty -> "index.html",
// then "/" + the non-empty components joined by "/". Invalid escapes stay literal.
std::string AssetKeyForPath(std::string_view rawPath);

// The key, then key + ".html", then key + "/index.html", then "/index.html";
// the first that the provider answers wins. Only the table is ever consulted.
std::optional<ResolvedAsset> ResolveAssetPath(const AssetProvider& assets, std::string_view rawPath);

// Whether the asset origin answers a request whose Origin header is `request_origin` (none: the
// engine sent none, as for a navigation or an image). A script of another origin, the hosted page
// included, may not read the shell's own files; only pages of `asset_origin` itself may.
bool AssetRequestAllowed(std::optional<std::string_view> request_origin, std::string_view asset_origin);

// Content type by the key's extension; unknown ones are application/octet-stream.
std::string_view ContentTypeForKey(std::string_view key);

}  // namespace shell
