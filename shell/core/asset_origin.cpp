/*
 * Turns a raw request path into a table key and then into the file that answers it.
 * ResolveAssetPath first has AssetKeyForPath decode and normalise the path, then tries that key
 * and its fallbacks against the provider, and labels the body by the key that matched. No state is
 * kept between calls. AssetRequestAllowed is a separate check on the request's origin and never
 * looks at the path.
 */
#include "shell/core/asset_origin.h"

#include <array>
#include <utility>

namespace shell {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass only, so "%252e" becomes "%2e" and is not decoded again. An escape cut short by the end
// of the input is copied as it stands.
std::string PercentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = HexValue(in[i + 1]);
      const int lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Folds only `a`, so `b` must already be lower case, as the extensions in the table are.
bool AsciiIEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// extension (lower case) | content type
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kContentTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"txt", "text/plain"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

}  // namespace

// For example "/docs//./a%2fb/" gives "/docs/a/b". A ".." is kept as an ordinary component, since
// the key is only compared with table keys and never walks a folder.
std::string AssetKeyForPath(std::string_view rawPath) {
  if (!rawPath.empty() && rawPath.back() == '/') rawPath.remove_suffix(1);
  std::string path = PercentDecode(rawPath);
  if (path.empty()) path = "index.html";

  // Components are split after decoding, so "%2f" separates like "/".
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // The last part ends at path.size(), which sets start one past it and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    start = end + 1;
  }
  // Nothing but separators and "." names the root, like the empty path.
  return key.empty() ? std::string("/index.html") : key;
}

// For "/about" the keys tried are "/about", "/about.html", "/about/index.html" and "/index.html".
// The last lets an unknown path open the root page, so the result is empty only when that page
// cannot be had either.
std::optional<ResolvedAsset> ResolveAssetPath(const AssetProvider& assets, std::string_view rawPath) {
  const std::string key = AssetKeyForPath(rawPath);
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html",
                                              "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto body = assets.Get(candidate)) {
      return ResolvedAsset{candidate, ContentTypeForKey(candidate), std::move(*body)};
    }
  }
  return std::nullopt;
}

std::string_view ContentTypeForKey(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  // Only the last component is searched, so a dot in a folder name, as in "/v1.2/readme", is not
  // taken for an extension.
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& [known, type] : kContentTypes) {
      if (AsciiIEquals(ext, known)) return type;
    }
  }
  return "application/octet-stream";
}

bool AssetRequestAllowed(std::optional<std::string_view> request_origin, std::string_view asset_origin) {
  // Without an Origin the answer reaches no script of another origin: a navigation shows the
  // page in its own origin, and an image or a frame cannot be read across origins.
  return !request_origin || *request_origin == asset_origin;
}

}  // namespace shell
