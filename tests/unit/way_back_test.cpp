#include "shell/core/way_back.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

constexpr char kService[] = "https://app.veltarin.ru/";

TEST(WayBack, OfferedOnAWebPageOfAnotherOriginOnly) {
  struct Case {
    const char* page;
    const char* host;  // null: no bar
  };
  const Case cases[] = {
      {"https://app.veltarin.ru/inbox?id=1#top", nullptr},
      {"https://APP.veltarin.ru:443/", nullptr},      // the default port is the same origin
      {"https://sso.example.com/login", "sso.example.com"},
      {"https://veltarin.ru/", "veltarin.ru"},        // a parent domain is another origin
      {"http://app.veltarin.ru/", "app.veltarin.ru"},  // so is another scheme
      {"https://app.veltarin.ru:8443/", "app.veltarin.ru"},
      {"https://docs.example.com/file.pdf", "docs.example.com"},
      {"about:blank", nullptr},
      {"veltarin://localhost/index.html", nullptr},  // the shell's own origin
      {"data:text/html,x", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto offer = OfferWayBack(kService, c.page, Language::ru);
    if (!c.host) {
      EXPECT_FALSE(offer) << c.page;
      continue;
    }
    ASSERT_TRUE(offer) << c.page;
    EXPECT_EQ(offer->text, std::string("Вы на сайте ") + c.host) << c.page;
    EXPECT_EQ(offer->button, "Вернуться в Вельтарин");
  }
  const auto english = OfferWayBack(kService, "https://sso.example.com/", Language::en);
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
