#include "shell/core/way_back.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

constexpr char kService[] = "https://app.veltarin.ru/";

constexpr char kLocal[] = "veltarin://localhost";

// The bar follows the top document's origin; a document without one of its own takes its creator's
// (the top document before it), so a foreign page cannot clear the bar by moving to one.
TEST(WayBack, OfferedOnEveryTopDocumentOfAnotherOrigin) {
  struct Case {
    const char* creator;  // the top document's origin before
    const char* page;
    const char* host;  // null: no bar
  };
  const Case cases[] = {
      {"", "https://app.veltarin.ru/inbox?id=1#top", nullptr},
      {"", "https://APP.veltarin.ru:443/", nullptr},      // the default port is the same origin
      {"", "https://sso.example.com/login", "sso.example.com"},
      {"", "https://veltarin.ru/", "veltarin.ru"},        // a parent domain is another origin
      {"", "http://app.veltarin.ru/", "app.veltarin.ru"},  // so is another scheme
      {"", "https://app.veltarin.ru:8443/", "app.veltarin.ru"},
      {"", "https://docs.example.com/file.pdf", "docs.example.com"},
      {"", "veltarin://localhost/index.html", nullptr},  // the shell's own origin
      {"", "file:///home/user/page.html", "file:"},
      {"", "ftp://files.example.com/a", "files.example.com"},
      // A blob: address carries the origin that made it.
      {"https://evil.example", "blob:https://evil.example/7d1f0c3e", "evil.example"},
      {"https://app.veltarin.ru", "blob:https://evil.example/7d1f0c3e", "evil.example"},
      {"https://evil.example", "blob:https://app.veltarin.ru/5a2b", nullptr},
      {"https://evil.example", "blob:null/5a2b", "evil.example"},  // an opaque one: its creator's
      // about:blank, about:srcdoc and data: take their creator's.
      {"https://evil.example", "about:blank", "evil.example"},
      {"https://evil.example", "about:srcdoc", "evil.example"},
      {"https://evil.example", "data:text/html,<form>", "evil.example"},
      {"https://app.veltarin.ru", "about:blank", nullptr},  // the service's own, as when closing
      {"veltarin://localhost", "data:text/html,x", nullptr},
      {"", "about:blank", nullptr},  // nothing before it: nothing to tell yet
      {"https://evil.example", "", "evil.example"},  // an address that tells nothing changes nothing
  };
  for (const Case& c : cases) {
    const std::string origin = TopDocumentOrigin(c.page, c.creator);
    const auto offer = OfferWayBack(kService, kLocal, origin, Language::ru);
    if (!c.host) {
      EXPECT_FALSE(offer) << c.creator << " -> " << c.page;
      continue;
    }
    ASSERT_TRUE(offer) << c.creator << " -> " << c.page;
    EXPECT_EQ(offer->text, std::string("Вы на сайте ") + c.host) << c.page;
    EXPECT_EQ(offer->button, "Вернуться в Вельтарин");
  }
  const auto english = OfferWayBack(kService, kLocal, "https://sso.example.com", Language::en);
  ASSERT_TRUE(english);
  EXPECT_EQ(english->text, "You are on the site sso.example.com");
  EXPECT_EQ(english->button, "Return to Вельтарин");
}

TEST(WayBack, LeadsToTheNearestServicePageBehindOrLoadsTheService) {
  struct Case {
    std::vector<std::string> back;  // nearest first
    std::optional<int> steps;
  };
  const Case cases[] = {
      {{"https://app.veltarin.ru/inbox"}, 1},
      {{"https://sso.example.com/step2", "https://sso.example.com/step1", "https://app.veltarin.ru/", "https://app.veltarin.ru/old"}, 3},
      {{"https://sso.example.com/", "http://app.veltarin.ru/"}, std::nullopt},  // another scheme is not the service
      {{"https://sso.example.com/", "about:blank"}, std::nullopt},
      {{}, std::nullopt},  // opened straight on another site
      {{"not a url", "https://app.veltarin.ru/x"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWayBack(kService, c.back).steps, c.steps) << ::testing::PrintToString(c.back);
}

}  // namespace
}  // namespace shell
