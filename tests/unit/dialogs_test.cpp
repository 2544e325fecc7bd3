/*
 * Checks how a dialog is titled after the page that opened it and how the sign-in prompt is
 * worded. Both functions are called directly, with fixed inputs and expected texts.
 */
#include "shell/core/dialogs.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Dialogs, TitleIsThePageHost) {
  struct Case {
    const char* page;
    const char* title;
  };
  // A host comes back in lower case, so App.Example reads app.example. Pages with no host, and
  // text that is no URL, give the second argument instead.
  const Case cases[] = {
      {"https://app.example/inbox?q=1#x", "app.example"},
      {"https://user:pw@App.Example:8443/", "app.example"},  // no port, no credentials
      {"http://127.0.0.1:47481/", "127.0.0.1"},
      {"http://[::1]:8080/", "[::1]"},
      {"about:blank", "Вельтарин"},
      {"data:text/html,<p>x", "Вельтарин"},
      {"", "Вельтарин"},
      {"not a url", "Вельтарин"},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogTitle(c.page, "Вельтарин"), c.title) << c.page;
}

TEST(Dialogs, SignInNamesWhoAsksAndTheRealm) {
  EXPECT_EQ(SignInMessage("app.example", "Staff area", false, Language::ru),
            "app.example просит войти.\nСайт сообщает: Staff area");
  // An empty realm drops the whole second line, line break included.
  EXPECT_EQ(SignInMessage("proxy.lan", "", true, Language::en), "The proxy proxy.lan asks you to sign in.");
  // The realm is the site's own text: placeholders in it stay as written.
  EXPECT_EQ(SignInMessage("a.example", "{host}", false, Language::en), "a.example asks you to sign in.\nThe site says: {host}");
}

}  // namespace
}  // namespace shell
