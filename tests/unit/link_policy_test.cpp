#include "shell/core/link_policy.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(LinkPolicy, OnlyWebAndContactSchemesLeaveTheShell) {
  struct Row {
    const char* url;
    bool opened;
    bool handed_over_on_navigation = false;  // the view never shows it, so a plain link goes to the system
  };
  const Row cases[] = {
      {"https://example.com/path?q=1#f", true},
      {"HTTP://EXAMPLE.com/", true},  // schemes compare after normalisation
      {"mailto:someone@example.com?subject=hi", true, true},
      {"MAILTO:someone@example.com", true, true},
      {"tel:+7-900-000-00-00", true, true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"blob:https://example.com/0c3e", false},
      {"ftp://example.com/f", false},
      {"ws://example.com/", false},
      {"veltarin://localhost/index.html", false},
      {"ms-settings:privacy", false},
      {"smb://server/share", false},
      {"httpx://example.com/", false},
      {"https-evil:x", false},
      {"mailtox:x@y", false},
  };
  for (const auto& c : cases) {
    auto url = ParseUrl(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(CheckExternalOpen(*url).ok(), c.opened) << c.url;
    EXPECT_EQ(IsSystemHandoff(*url), c.handed_over_on_navigation) << c.url;
  }
}

TEST(LinkPolicy, RefusalNamesTheScheme) {
  auto refused = CheckExternalOpen(*ParseUrl("file:///etc/passwd"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "addresses with the scheme `file` are not opened outside the shell");
}

}  // namespace
}  // namespace shell
