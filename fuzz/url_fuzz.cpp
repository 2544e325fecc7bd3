// Any text as an absolute URL: an accepted URL holds no control, space or non-ASCII byte, and
// its serialised form parses back to the same URL and serialises to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/core/url.h"

namespace {

bool Printable(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

bool Lower(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = shell::ParseUrl(text);
  if (!url) {
    FUZZ_CHECK(!url.error().message.empty());
    return 0;
  }
  FUZZ_CHECK(!url->scheme.empty() && Lower(url->scheme) && Lower(url->host));
  FUZZ_CHECK(Printable(url->scheme) && Printable(url->userinfo) && Printable(url->host) && Printable(url->path));
  FUZZ_CHECK(!url->query || Printable(*url->query));
  FUZZ_CHECK(!url->fragment || Printable(*url->fragment));
  if (url->IsSpecial()) {
    FUZZ_CHECK(url->has_authority && url->path.starts_with('/'));
    FUZZ_CHECK(url->scheme == "file" || !url->host.empty());
  }
  // The origin is a prefix of the serialised text whenever there is no user info.
  const std::string text1 = url->Serialize();
  FUZZ_CHECK(Printable(text1));
  if (url->userinfo.empty() && !url->Origin().empty()) FUZZ_CHECK(text1.starts_with(url->Origin()));

  const auto again = shell::ParseUrl(text1);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *url);
  FUZZ_CHECK(again->Serialize() == text1);
  return 0;
}
