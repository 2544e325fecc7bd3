// A small strict URL splitter. The engine hands us addresses it has already
// parsed and normalised; we only need their parts and their serialised text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

struct Url {
  std::string scheme;                // lower case, without ":"
  bool has_authority = false;        // "//" followed the scheme
  std::string userinfo;              // without "@"
  std::string host;                  // lower case; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port; // absent when it is the scheme's default
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The normalised text: scheme, authority, path, query and fragment.
  std::string Serialize() const;
  // scheme "://" host [":" port]; empty for URLs without an authority.
  std::string Origin() const;
  // Whether this is one of the schemes with an authority and a host (http, https, ws, wss, ftp, file).
  bool IsSpecial() const;

  bool operator==(const Url&) const = default;
};

// Parses an absolute URL. Rejects relative references, control characters,
// white space, non-ASCII bytes, bad ports and special URLs without a host.
Result<Url> ParseUrl(std::string_view text);

}  // namespace shell
