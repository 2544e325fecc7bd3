/*
 * Checks how the shell decides whether a page may run a command. Requests go to Decide, first
 * against the policy the program itself builds and then against policies put together by hand, and
 * the returned Decision is compared. The other tests cover what feeds that decision: ClassifyPage,
 * which sorts pages into local and remote by origin, and the command keys under which grants are
 * stored.
 */
#include "shell/core/acl.h"

#include <gtest/gtest.h>

#include "context/context.h"

namespace shell::acl {
namespace {

constexpr auto kLocal = PageClass::local;
constexpr auto kRemote = PageClass::remote;

// Built on the first call and shared as const from then on. A test that needs another policy
// copies it first, so no change leaks into other tests.
const Policy& BuiltPolicy() {
  static const Policy policy = std::move(*veltarin::BuildPolicy());
  return policy;
}

TEST(AclDecision, TableOfCases) {
  struct Case {
    const char* command;
    PageClass page;
    const char* window;
    Decision expected;
  };
  const Case cases[] = {
      // Granted commands: local pages in `main` only.
      {"plugin:window|title", kLocal, "main", Decision::allow_granted},
      {"plugin:app|version", kLocal, "main", Decision::allow_granted},
      {"plugin:menu|new", kLocal, "main", Decision::allow_granted},
      {"plugin:window|title", kLocal, "other", Decision::deny},
      {"plugin:window|title", kLocal, "main2", Decision::deny},
      {"plugin:window|title", kRemote, "main", Decision::deny},
      {"plugin:window|title", kRemote, "other", Decision::deny},
      // In the catalog, not granted.
      {"plugin:window|set_title", kLocal, "main", Decision::deny},
      {"plugin:webview|create_webview_window", kLocal, "main", Decision::deny},
      {"plugin:opener|open_url", kLocal, "main", Decision::deny},
      {"plugin:opener|open_url", kRemote, "main", Decision::deny},
      // Keys compare byte for byte.
      {"plugin:Window|title", kLocal, "main", Decision::deny},
      {"plugin:window|Title", kLocal, "main", Decision::deny},
      {"plugin:window|title ", kLocal, "main", Decision::deny},
      {"plugin:window|title", kLocal, "Main", Decision::deny},
      // Without the exact "plugin:" prefix a key is an application command.
      {"Plugin:window|title", kLocal, "main", Decision::allow_app_command},
      {"Plugin:window|title", kRemote, "main", Decision::deny},
      {"greet", kLocal, "main", Decision::allow_app_command},
      {"greet", kLocal, "other", Decision::allow_app_command},
      {"greet", kRemote, "main", Decision::deny},
      {"", kLocal, "main", Decision::allow_app_command},
      // The channel-fetch command, from any page and window; a near miss is refused.
      {"plugin:__channel|fetch", kRemote, "main", Decision::allow_channel_fetch},
      {"plugin:__channel|fetch", kLocal, "other", Decision::allow_channel_fetch},
      {"plugin:__Channel|fetch", kRemote, "main", Decision::deny},
      {"plugin:__channel|fetch2", kRemote, "main", Decision::deny},
  };
  const auto url = ParseUrl("https://app.example.com/");
  for (const auto& c : cases) {
    // The last two fields are the window's label and the view's label; both get the same value
    // here, and the view-only grant further down tells them apart. Local rows carry the same https
    // address as remote ones and are still granted, so the page class decides, not the URL.
    const Request request{c.command, c.page, &*url, c.window, c.window};
    EXPECT_EQ(Decide(BuiltPolicy(), request), c.expected) << c.command << " from a "
                                                          << (c.page == kLocal ? "local" : "remote") << " page in "
                                                          << c.window;
  }
}

TEST(AclDecision, ApplicationCommandPolicyFlagClosesTheException) {
  // With the flag set, an application command no longer passes merely for coming from a local
  // page: "greet" in `main` is allowed in the table above and denied here, as the policy is
  // otherwise unchanged.
  Policy policy = BuiltPolicy();
  policy.app_command_policy = true;
  EXPECT_EQ(Decide(policy, Request{"greet", kLocal, nullptr, "main", "main"}), Decision::deny);
}

TEST(AclDecision, DenyTableComesFirstAndRemoteGrantsMatchTheirUrl) {
  Policy policy;
  auto main_window = GlobPattern::Compile("main");
  auto site = GlobPattern::Compile("https://ok.example/*");
  Grant remote;
  remote.windows = {*main_window};
  remote.context = {ExecutionContext::Kind::remote, *site};
  policy.allowed_commands["plugin:window|title"] = {remote};
  const auto ok = ParseUrl("https://ok.example/page");
  const auto other = ParseUrl("https://bad.example/page");
  // The window label matches in all three requests. The first also fits the URL pattern; the
  // second fails on its host; the third has the right URL but a local page, which a remote grant
  // does not cover.
  EXPECT_EQ(Decide(policy, Request{"plugin:window|title", kRemote, &*ok, "main", "main"}), Decision::allow_granted);
  EXPECT_EQ(Decide(policy, Request{"plugin:window|title", kRemote, &*other, "main", "main"}), Decision::deny);
  EXPECT_EQ(Decide(policy, Request{"plugin:window|title", kLocal, &*ok, "main", "main"}), Decision::deny);

  Grant webview_only;  // the view's label alone may match
  webview_only.webviews = {*main_window};
  webview_only.context.kind = ExecutionContext::Kind::local;
  policy.allowed_commands["plugin:window|theme"] = {webview_only};
  // The grant's window list is empty and the window is "other", so only the view label "main" can
  // have matched.
  EXPECT_EQ(Decide(policy, Request{"plugin:window|theme", kLocal, &*ok, "other", "main"}), Decision::allow_granted);

  policy.denied_commands["plugin:window|title"] = {remote};
  // This is the request allowed above, and its grant is still in the allow table, so only the new
  // deny entry can have turned the answer.
  EXPECT_EQ(Decide(policy, Request{"plugin:window|title", kRemote, &*ok, "main", "main"}), Decision::deny);
}

TEST(PageClass, ByServedOrigin) {
  // What each backend serves; the same name on another origin may be any local process.
  const auto linux_origins = MakeLocalOrigins({"veltarin://localhost"});
  const auto windows_origins = MakeLocalOrigins({"http://veltarin.localhost"});
  ASSERT_TRUE(linux_origins && windows_origins);
  struct Case {
    const char* url;
    PageClass on_linux, on_windows;
  };
  // Scheme, host and port must all agree. Port 80 is the default for http, so ":80" is still the
  // same origin, while ":47321" is another one. A host name that merely contains the served one,
  // or has it in the path, does not count.
  const Case cases[] = {
      {"veltarin://localhost/", kLocal, kRemote},
      {"veltarin://localhost/index.html?x=1#y", kLocal, kRemote},
      {"http://veltarin.localhost/", kRemote, kLocal},
      {"http://veltarin.localhost:80/deep/page.html", kRemote, kLocal},
      {"https://veltarin.localhost/deep/page.html", kRemote, kRemote},
      {"http://veltarin.localhost:47321/x", kRemote, kRemote},
      {"veltarin://localhost:8080/", kRemote, kRemote},
      {"http://other.localhost/", kRemote, kRemote},
      {"http://localhost/", kRemote, kRemote},
      {"http://xveltarin.localhost/", kRemote, kRemote},
      {"http://veltarin.localhost.example.com/", kRemote, kRemote},
      {"ftp://veltarin.localhost/", kRemote, kRemote},
      {"veltarin://other/", kRemote, kRemote},
      {"https://app.veltarin.ru/", kRemote, kRemote},
      {"https://app.veltarin.ru/veltarin.localhost/index.html", kRemote, kRemote},
      {"http://127.0.0.1:47321/", kRemote, kRemote},
      {"about:blank", kRemote, kRemote},
  };
  for (const auto& c : cases) {
    const auto url = ParseUrl(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(ClassifyPage(*url, *linux_origins), c.on_linux) << c.url;
    EXPECT_EQ(ClassifyPage(*url, *windows_origins), c.on_windows) << c.url;
  }
  // A scheme without a host names no origin, so the whole list is refused.
  EXPECT_FALSE(MakeLocalOrigins({"veltarin:"}));
}

TEST(CommandKeys, FollowTheGroupKey) {
  // The "core:" part of a group key is dropped, so "core:window" gives "plugin:window|"; a key
  // without it, such as "opener", is used whole.
  EXPECT_EQ(CommandKey("core:window", "inner_size"), "plugin:window|inner_size");
  EXPECT_EQ(CommandKey("opener", "open_url"), "plugin:opener|open_url");
  EXPECT_TRUE(IsAppCommand("greet"));
  EXPECT_FALSE(IsAppCommand("plugin:window|title"));
}

}  // namespace
}  // namespace shell::acl
