/*
 * Checks how a user's folders, locales, proxy and argument settings become the options an engine
 * view is created with. Most tests are tables of input and expected result, and they pass the
 * environment in as a value instead of setting variables. The Composed tests then run these rules
 * together through ComposeViewOptions, on the program's built configuration and a fake backend.
 * The last test differs in kind: it changes the variables of the test process itself.
 */
#include "shell/core/engine_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "context/context.h"
#include "shell/core/view_options.h"
#include "tests/unit/fake_backend.h"
#include "veltarin/identity.h"

namespace {

using shell::PathStyle;
using shell::UserEnvironment;
using Opt = std::optional<std::string>;

// The expected paths below spell this id out instead of building on the constant, so a change here
// must be made in them too.
constexpr std::string_view kId = "ru.veltarin.desktop";

// The path style is data, so POSIX and Windows rules are both checked on one platform. The locale
// list stays empty: tests using this helper say nothing about language.
UserEnvironment Posix(Opt data, Opt cache = std::nullopt) {
  return UserEnvironment{std::move(data), std::move(cache), {}, PathStyle::posix};
}

// An absent data directory gives the app-data folder plus the id, an absolute one replaces the
// whole path, and a relative one goes below the id folder: `a/b` with `/d` gives
// `/d/ru.veltarin.desktop/a/b`. Separators are not doubled after `/` or a trailing slash. On
// Windows a relative `p/q/` is rewritten to `p\q`, while an absolute `D:/p` stays as given.
TEST(ProfileFolder, Table) {
  const UserEnvironment windows{"C:\\Users\\u\\AppData\\Local", std::nullopt, {}, PathStyle::windows};
  struct Case {
    Opt data_directory;
    UserEnvironment env;
    // An empty value here is still a success, meaning no folder was settled on; failure is the
    // outer result, which the loop checks first.
    Opt expected;
  } cases[] = {
      {{}, Posix("/home/u/.local/share"), "/home/u/.local/share/ru.veltarin.desktop"},
      {{}, Posix("/home/u/.local/share/"), "/home/u/.local/share/ru.veltarin.desktop"},
      {{}, Posix("/"), "/ru.veltarin.desktop"},
      {{}, Posix(std::nullopt), std::nullopt},  // no app-data folder: the engine's default
      {"/srv/profile", Posix("/home/u/.local/share"), "/srv/profile"},
      {"/srv/profile", Posix(std::nullopt), "/srv/profile"},
      {"work", Posix("/home/u/.local/share"), "/home/u/.local/share/ru.veltarin.desktop/work"},
      {"a/b", Posix("/d"), "/d/ru.veltarin.desktop/a/b"},
      {{}, windows, "C:\\Users\\u\\AppData\\Local\\ru.veltarin.desktop"},
      {"D:\\p", windows, "D:\\p"},
      {"D:/p", windows, "D:/p"},
      {"\\\\server\\share\\p", windows, "\\\\server\\share\\p"},
      {"p", windows, "C:\\Users\\u\\AppData\\Local\\ru.veltarin.desktop\\p"},
      {"p/q/", windows, "C:\\Users\\u\\AppData\\Local\\ru.veltarin.desktop\\p\\q"},
  };
  for (const auto& c : cases) {
    auto got = shell::ProfileFolder(c.data_directory, kId, c.env);
    ASSERT_TRUE(got) << c.data_directory.value_or("(none)") << ": " << got.error().message;
    EXPECT_EQ(*got, c.expected) << c.data_directory.value_or("(none)");
  }
}

TEST(ProfileFolder, UnresolvableDataDirectoriesAreErrors) {
  // A relative directory needs the app-data folder as its base. Without one this is an error,
  // whereas an absent directory in the same environment succeeds with no folder.
  auto relative = shell::ProfileFolder("work", kId, Posix(std::nullopt));
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().message.find("`work`"), std::string::npos);
  // An empty string counts as a given directory, not as an absent one, so it does not fall back to
  // `/d`.
  EXPECT_FALSE(shell::ProfileFolder("", kId, Posix("/d")));
  // Neither absolute nor relative: a drive's current folder, or the root of the current drive.
  const UserEnvironment windows{"C:\\Users\\u\\AppData\\Local", std::nullopt, {}, PathStyle::windows};
  for (const char* dir : {"C:p", "D:p", "\\p"}) {
    auto got = shell::ProfileFolder(dir, kId, windows);
    // The streamed text is evaluated only when the assertion fails, which is when `got` holds a
    // value, so reading through it is valid there.
    ASSERT_FALSE(got) << dir << " gave " << got->value_or("(none)");
    EXPECT_NE(got.error().message.find(std::string("`") + dir + "`"), std::string::npos) << got.error().message;
  }
}

// Without a chosen directory the cache gets its own root, `/c` plus the id. With one, it moves to
// `cache` inside that directory and `/c` is not used. With neither a choice nor a cache root there
// is no folder.
TEST(CacheFolder, BesideTheProfileOrInsideAChosenOne) {
  EXPECT_EQ(shell::CacheFolder({}, "/d/ru.veltarin.desktop", kId, Posix("/d", "/c")), "/c/ru.veltarin.desktop");
  EXPECT_EQ(shell::CacheFolder("/srv/p", "/srv/p", kId, Posix("/d", "/c")), "/srv/p/cache");
  EXPECT_EQ(shell::CacheFolder({}, std::nullopt, kId, Posix(std::nullopt)), std::nullopt);
}

// An absolute variable wins; otherwise the suffix is joined to the home folder, which must itself
// be absolute or there is no result.
TEST(XdgFolder, Table) {
  using V = std::optional<std::string_view>;
  struct Case {
    V xdg, home;
    Opt expected;
  } cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {V{}, "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},
      {"relative/data", "/home/u", "/home/u/.local/share"},  // relative values are ignored
      {V{}, "/", "/.local/share"},
      {V{}, V{}, std::nullopt},
      {V{}, "relative-home", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::XdgFolder(c.xdg, c.home, ".local/share"), c.expected) << c.xdg.value_or("-") << c.home.value_or("-");
}

// EXPECT is used because ASSERT returns without a value and so needs a void function. The text
// must parse, since the result is dereferenced either way.
shell::Url U(std::string_view text) {
  auto u = shell::ParseUrl(text);
  EXPECT_TRUE(u) << text;
  return *u;
}

// The proxy switch is rebuilt from scheme, host and port: a missing http port is written as 80,
// the user name, password and trailing slash are dropped, and IPv6 brackets stay.
TEST(EngineArguments, Table) {
  const std::string d(shell::kDefaultEngineArgs);
  struct Case {
    // Absent and empty differ: absent takes the defaults, while an empty string replaces them with
    // nothing.
    Opt additional;
    std::optional<shell::Url> proxy;
    std::string expected;
  } cases[] = {
      {{}, {}, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required"},
      {{}, U("http://proxy.lan:3128"), d + " --proxy-server=http://proxy.lan:3128"},
      {{}, U("http://proxy.lan"), d + " --proxy-server=http://proxy.lan:80"},
      {{}, U("http://user:pw@10.0.0.1:8080/"), d + " --proxy-server=http://10.0.0.1:8080"},
      {{}, U("socks5://127.0.0.1:1080"), d + " --proxy-server=socks5://127.0.0.1:1080"},
      {{}, U("socks5://[::1]:9050"), d + " --proxy-server=socks5://[::1]:9050"},
      // Given arguments replace everything: no disabled features, no autoplay policy, no proxy.
      {"--lang=de", U("socks5://127.0.0.1:1080"), "--lang=de"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    auto got = shell::EngineArguments(c.additional, c.proxy);
    ASSERT_TRUE(got) << c.expected << ": " << got.error().message;
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(EngineArguments, UnusableProxiesAreErrors) {
  for (const char* text : {"https://proxy.lan:443", "socks4://h:1080", "ftp://h:21", "socks5://h", "socks5:h"}) {
    auto got = shell::EngineArguments(std::nullopt, U(text));
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().message.find("proxy"), std::string::npos) << got.error().message;
  }
}

// The encoding and the `@` modifier are cut off, underscores become hyphens and case is
// normalised, so `EN_gb` gives `en-GB`. The C and POSIX locales and malformed names give no tag.
TEST(LanguageTag, Table) {
  struct Case {
    const char* locale;
    Opt expected;
  } cases[] = {
      {"ru_RU.UTF-8", "ru-RU"}, {"ru-RU", "ru-RU"},     {"en_US", "en-US"},     {"de", "de"},
      {"pt_BR.utf8", "pt-BR"},  {"sr_RS@latin", "sr-RS"}, {"zh-Hans-CN", "zh-Hans-CN"},
      {"EN_gb", "en-GB"},       {"es-419", "es-419"},   {"ca-ES-valencia", "ca-ES-valencia"},
      {"ast_ES", "ast-ES"},     {"C", {}},              {"C.UTF-8", {}},        {"POSIX", {}},
      {"", {}},                 {"x", {}},              {"en_US!", {}},         {"en__US", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::LanguageTag(c.locale), c.expected) << c.locale;
}

// The arguments stand for LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order. The first
// non-empty one of the last three is the locale, and the LANGUAGE entries go before it.
TEST(PosixUiLocales, FollowsGettextPrecedence) {
  using V = std::optional<std::string_view>;
  using L = std::vector<std::string>;
  EXPECT_EQ(shell::PosixUiLocales(V{}, V{}, V{}, "ru_RU.UTF-8"), L{"ru_RU.UTF-8"});
  EXPECT_EQ(shell::PosixUiLocales(V{}, "de_DE.UTF-8", "fr_FR", "ru_RU"), L{"de_DE.UTF-8"});
  EXPECT_EQ(shell::PosixUiLocales(V{}, "", "fr_FR", "ru_RU"), L{"fr_FR"});
  EXPECT_EQ(shell::PosixUiLocales("uk:ru::en", V{}, V{}, "ru_RU.UTF-8"), (L{"uk", "ru", "en", "ru_RU.UTF-8"}));
  EXPECT_EQ(shell::PosixUiLocales("uk:ru", V{}, V{}, "C.UTF-8"), L{});  // LANGUAGE ignored in the C locale
  // With no locale set at all, LANGUAGE is ignored just as in the C locale.
  EXPECT_EQ(shell::PosixUiLocales("uk", V{}, V{}, V{}), L{});
}

TEST(EngineLanguages, MapsDropsAndDeduplicates) {
  using L = std::vector<std::string>;
  // Duplicates are found after mapping: `ru_RU` and `ru-RU` become one tag, which keeps its first
  // place, and `C` drops out, so five names leave three.
  EXPECT_EQ(shell::EngineLanguages({"uk", "ru_RU", "ru-RU", "C", "en_US.UTF-8"}), (L{"uk", "ru-RU", "en-US"}));
  EXPECT_EQ(shell::EngineLanguages({"ru-RU"}), L{"ru-RU"});  // a Windows locale name passes unchanged
  EXPECT_EQ(shell::EngineLanguages({}), L{});
}

// The composed environment of this program's own record.
struct Composed : ::testing::Test {
  // GoogleTest constructs the fixture anew for each test, so each one builds its own configuration
  // and cannot see another's changes.
  shell::AppConfig config = [] {
    auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
    EXPECT_TRUE(ctx) << ctx.error().message;
    return std::move(ctx->config);
  }();
  shell::testing::FakeBackend backend;
  UserEnvironment env{"/home/u/.local/share", "/home/u/.cache", {"ru_RU.UTF-8"}, PathStyle::posix};
};

TEST_F(Composed, ThisProgramsRecord) {
  auto options = shell::ComposeViewOptions(config, config.app.windows[0], backend, env);
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_EQ(options->profile_dir, "/home/u/.local/share/ru.veltarin.desktop");
  EXPECT_EQ(options->cache_dir, "/home/u/.cache/ru.veltarin.desktop");
  EXPECT_EQ(options->engine_args,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(options->language, "ru-RU");
  EXPECT_FALSE(options->ephemeral);
  EXPECT_FALSE(options->proxy);
  EXPECT_FALSE(options->user_agent);
  EXPECT_FALSE(options->devtools);
  EXPECT_FALSE(options->zoom_hotkeys);
  // Must agree with the autoplay switch in the engine arguments above.
  EXPECT_TRUE(options->autoplay_without_gesture);
}

TEST_F(Composed, RecordSettingsReachTheView) {
  shell::WindowConfig record = config.app.windows[0];
  record.devtools = true;  // never honoured
  record.incognito = true;
  record.userAgent = "UA/1";
  record.javascriptDisabled = true;
  record.zoomHotkeysEnabled = true;
  record.proxyUrl = U("socks5://127.0.0.1:1080");
  record.additionalBrowserArgs = "--x";
  auto options = shell::ComposeViewOptions(config, record, backend, env);
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_FALSE(options->devtools);
  EXPECT_TRUE(options->ephemeral);
  EXPECT_EQ(options->user_agent, "UA/1");
  EXPECT_TRUE(options->javascript_disabled);
  EXPECT_TRUE(options->zoom_hotkeys);
  // The proxy still reaches the view as an option of its own, although the replaced arguments no
  // longer carry it.
  EXPECT_EQ(options->proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(options->engine_args, "--x");
}

// The proxy is checked even though `--x` keeps it out of the arguments. Returning the replacement
// before looking at the proxy would still pass the EngineArguments table, but fail here.
TEST_F(Composed, UnusableProxyFailsEvenWhenArgumentsAreReplaced) {
  shell::WindowConfig record = config.app.windows[0];
  record.proxyUrl = U("https://proxy.lan:443");
  record.additionalBrowserArgs = "--x";
  auto options = shell::ComposeViewOptions(config, record, backend, env);
  ASSERT_FALSE(options);
  EXPECT_NE(options.error().message.find("https://proxy.lan"), std::string::npos) << options.error().message;
}

}  // namespace

TEST(RemoveEngineVariables, TheInspectorAndSandboxSwitchesGoOthersStay) {
  // Each variable is set first, because one that was never there would pass the null check without
  // having been removed.
  for (const auto& v : shell::kRemovedEngineVariables) setenv(std::string(v.name).c_str(), "127.0.0.1:9223", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);  // a rendering choice, not a way in
  shell::RemoveEngineVariables();
  for (const auto& v : shell::kRemovedEngineVariables) EXPECT_EQ(getenv(std::string(v.name).c_str()), nullptr) << v.name;
  // The two the engine opens an inspector for must be among them.
  EXPECT_EQ(getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_EQ(getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
  EXPECT_STREQ(getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
  // The environment belongs to the whole process, so a variable left behind would reach later
  // tests.
  unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}
