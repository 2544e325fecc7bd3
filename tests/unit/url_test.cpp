/*
 * Checks ParseUrl on absolute addresses: the fields it splits out, the normalised text from
 * Serialize, the origin, and the input it refuses. Later code compares origins as strings, so the
 * normal form matters.
 */
#include "shell/core/url.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Url, SplitsAndSerialisesTable) {
  struct Case {
    const char* in;
    const char* scheme;
    const char* host;
    const char* path;
    const char* serialized;
  };
  // Scheme and host are lowercased, a default port is dropped and an empty path becomes \"/\".
  // Schemes without a host keep the rest as their path. Percent escapes such as %2e%2e are neither
  // decoded nor resolved, and user info survives serialising.
  const Case cases[] = {
      {"https://app.veltarin.ru/", "https", "app.veltarin.ru", "/", "https://app.veltarin.ru/"},
      {"HTTPS://App.Veltarin.RU", "https", "app.veltarin.ru", "/", "https://app.veltarin.ru/"},
      {"https://a.example:443/x?q=1#f", "https", "a.example", "/x", "https://a.example/x?q=1#f"},
      {"http://127.0.0.1:47321/", "http", "127.0.0.1", "/", "http://127.0.0.1:47321/"},
      {"http://[::1]:8080/p", "http", "[::1]", "/p", "http://[::1]:8080/p"},
      {"mailto:someone@example.com", "mailto", "", "someone@example.com", "mailto:someone@example.com"},
      {"tel:+7-900-000-00-00", "tel", "", "+7-900-000-00-00", "tel:+7-900-000-00-00"},
      {"file:///etc/passwd", "file", "", "/etc/passwd", "file:///etc/passwd"},
      {"veltarin://localhost/index.html", "veltarin", "localhost", "/index.html",
       "veltarin://localhost/index.html"},
      {"javascript:alert(1)", "javascript", "", "alert(1)", "javascript:alert(1)"},
      {"https://u:p@h.example/%2e%2e/?a#b#c", "https", "h.example", "/%2e%2e/", "https://u:p@h.example/%2e%2e/?a#b#c"},
  };
  for (const auto& c : cases) {
    auto u = ParseUrl(c.in);
    ASSERT_TRUE(u) << c.in << ": " << u.error().message;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->Serialize(), c.serialized) << c.in;
  }
}

TEST(Url, OriginOmitsDefaultPortOnly) {
  EXPECT_EQ(ParseUrl("https://a.example:443/x")->Origin(), "https://a.example");
  EXPECT_EQ(ParseUrl("http://a.example:8080/x")->Origin(), "http://a.example:8080");
  // An address without a host has no origin, given as an empty string.
  EXPECT_EQ(ParseUrl("mailto:x@y")->Origin(), "");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
  // Among these, port 99999 is above the 16-bit limit of 65535, \"1a\" is not a number, a scheme
  // may not start with a digit, and control characters, spaces and non-ASCII hosts are refused,
  // not repaired.
  for (const char* bad : {"", "/relative", "no-scheme", "1http://x/", "https://", "https:/x", "https://bad host/",
                          "https://x:99999/", "https://x:1a/", "https://[::1/", "https://a\\b/", "http://ä.ru/",
                          "https://x/\n", "https://x/\x7f", ":nothing", "ht tp://x/", "https://x/ y"}) {
    EXPECT_FALSE(ParseUrl(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace shell
