/*
 * Splits an absolute URL into its parts and joins them back into text. ParseUrl checks the
 * characters, takes the scheme, cuts off fragment and query, splits the authority, and keeps what
 * remains as the path. The table of special schemes switches on stricter rules: a required
 * authority, no backslashes, and a default port that is dropped. Since case and default ports are
 * settled while parsing, Origin and Serialize just concatenate fields.
 */
#include "shell/core/url.h"

#include <array>
#include <charconv>

namespace shell {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct SchemeInfo {
  std::string_view name;  // scheme
  int default_port;       // -1: none
};
constexpr std::array<SchemeInfo, 6> kSpecial = {{
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", -1},
}};

// Compares exactly, so the scheme must already be lower case, as ParseUrl leaves it. Null means
// the scheme is not special.
const SchemeInfo* FindSpecial(std::string_view scheme) {
  for (const auto& s : kSpecial)
    if (s.name == scheme) return &s;
  return nullptr;
}

bool IsHostChar(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
         c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
         c == '+' || c == ',' || c == ';' || c == '=';
}

bool IsIpv6Char(char c) {
  return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f') || c == ':' || c == '.';
}

}  // namespace

bool Url::IsSpecial() const { return FindSpecial(scheme) != nullptr; }

std::string Url::Origin() const {
  if (!has_authority || host.empty()) return {};
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string Url::Serialize() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  // Tests presence, not content: "a:b?" holds an empty query and keeps its "?".
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> ParseUrl(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return MakeError("URL contains a control, space or non-ASCII character");
  }
  Url url;
  const auto colon = text.find(':');
  // An empty text has no colon, so the first test stops the check before text[0] is read.
  if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0]))
    return MakeError("URL has no scheme");
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
      return MakeError("URL scheme contains an invalid character");
    url.scheme.push_back(Lower(c));
  }
  std::string_view rest = text.substr(colon + 1);
  const SchemeInfo* special = FindSpecial(url.scheme);
  if (special && rest.find('\\') != std::string_view::npos)
    return MakeError("URL contains a backslash");

  // Fragment and query are cut off first; they may hold any printable character.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Searched after the fragment is gone, so a "?" behind "#" belongs to the fragment: "a:b#c?d"
  // has the fragment "c?d" and no query.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (rest.starts_with("//")) {
    url.has_authority = true;
    rest.remove_prefix(2);
    const auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // The last "@" ends the userinfo: "a@b@h" gives userinfo "a@b" and host "h".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return MakeError("URL has an unterminated IPv6 host");
      // The brackets stay in the host, and colons inside them are not port separators:
      // "[::1]:8080" gives host "[::1]" and port "8080".
      host = authority.substr(0, close + 1);
      for (char c : host.substr(1, host.size() - 2))
        if (!IsIpv6Char(c)) return MakeError("URL has an invalid IPv6 host");
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return MakeError("URL has garbage after its IPv6 host");
        port = after.substr(1);
      }
    } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
      // The last colon starts the port. IsHostChar refuses ":", so "a:1:2" fails on its host
      // "a:1".
      host = authority.substr(0, pc);
      port = authority.substr(pc + 1);
      for (char c : host)
        if (!IsHostChar(c)) return MakeError("URL host contains an invalid character");
    } else {
      for (char c : host)
        if (!IsHostChar(c)) return MakeError("URL host contains an invalid character");
    }
    for (char c : host) url.host.push_back(Lower(c));
    if (!port.empty()) {
      unsigned value = 0;
      auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      // from_chars stops at the first non-digit, so the end pointer must be checked as well: "80x"
      // parses as 80 but leaves "x" over.
      if (ec != std::errc() || ptr != port.data() + port.size() || value > 65535)
        return MakeError("URL has an invalid port");
      if (!special || special->default_port != static_cast<int>(value))
        url.port = static_cast<std::uint16_t>(value);
    }
    if (special && url.scheme != "file" && url.host.empty()) return MakeError("URL has an empty host");
  } else if (special) {
    return MakeError("URL of scheme " + url.scheme + " has no host");
  }

  url.path = std::string(rest);
  if (special && url.path.empty()) url.path = "/";
  return url;
}

}  // namespace shell
