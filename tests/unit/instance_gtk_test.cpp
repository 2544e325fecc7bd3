#include "shell/gtk/instance_gtk.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace shell::gtk {
namespace {

TEST(SingleInstance, SessionBusAddress) {
  struct Case {
    std::optional<std::string_view> env, runtime_dir;
    bool socket_there;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000", true, "unix:path=/run/user/1000/bus"},
      // The variable wins even when it names something unreachable: a bus, not ours to second-guess.
      {"unix:path=/nowhere", std::nullopt, false, "unix:path=/nowhere"},
      {"", "/run/user/1000", true, "unix:path=/run/user/1000/bus"},
      {std::nullopt, "/run/user/1000", true, "unix:path=/run/user/1000/bus"},
      {std::nullopt, "/run/user/1000", false, std::nullopt},
      {std::nullopt, "run/user/1000", true, std::nullopt},  // relative: not a runtime folder
      {std::nullopt, std::nullopt, true, std::nullopt},
      // Bytes outside the address's plain set are escaped.
      {std::nullopt, "/tmp/a b,c=d", true, "unix:path=/tmp/a%20b%2cc%3dd/bus"},
  };
  for (const Case& c : cases) {
    auto got = SessionBusAddress(c.env, c.runtime_dir, [&](const std::string&) { return c.socket_there; });
    EXPECT_EQ(got, c.expected) << c.env.value_or("(unset)") << " " << c.runtime_dir.value_or("(unset)");
  }
}

TEST(SingleInstance, ObjectPathOfTheIdentifier) {
  EXPECT_EQ(ApplicationObjectPath("ru.veltarin.desktop"), "/ru/veltarin/desktop");
  EXPECT_EQ(ApplicationObjectPath("org.example.my-app"), "/org/example/my_app");
}

TEST(SingleInstance, StartupIdOfAHandover) {
  struct Case {
    std::string message, expected;
  };
  const Case cases[] = {
      {"xdotool-123_TIME4567\n", "xdotool-123_TIME4567"},
      {"\n", ""},
      {"id\nrest", "id"},
      {"no newline", ""},                     // cut short: presented all the same, without a time
      {std::string(600, 'a') + "\n", ""},     // over the limit
      {"bad\x01id\n", ""},                    // control bytes
      {"\xd0\xb8\xd0\xb4\n", ""},             // not ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(StartupIdOfHandover(c.message), c.expected) << c.message;
}

TEST(SingleInstance, ActivationTokenOfAHandover) {
  struct Case {
    std::string message, expected;
  };
  const Case cases[] = {
      {"\nactivation-token=f3a9-01\n", "f3a9-01"},
      {"xdotool-1_TIME2\nactivation-token=tok\n", "tok"},
      {"id\nprofile=work\nactivation-token=tok\n", "tok"},  // after a field it does not know
      {"activation-token=tok\n", ""},                          // the first line is the startup id's
      {"id\nactivation-token=tok", ""},                         // cut short
      {"id\nactivation-token=" + std::string(600, 'a') + "\n", ""},
      {"id\nactivation-token=a\x7f\n", ""},
      {"id\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ActivationTokenOfHandover(c.message), c.expected) << c.message;

  // What a launch sends is what the running instance reads, with or without either part.
  for (const Activation& a : {Activation{"launcher-7_TIME99", "tok-1"}, Activation{"", "tok-2"},
                              Activation{"launcher-8_TIME5", ""}, Activation{"", ""}}) {
    const std::string message = HandoverMessage(a);
    EXPECT_EQ(StartupIdOfHandover(message), a.startup_id) << message;
    EXPECT_EQ(ActivationTokenOfHandover(message), a.activation_token) << message;
  }
}

TEST(SingleInstance, TheLaunchsActivationIsTakenOutOfTheEnvironment) {
  setenv("XDG_ACTIVATION_TOKEN", "wl-token", 1);
  setenv("DESKTOP_STARTUP_ID", "launcher-3_TIME42", 1);
  const Activation a = TakeLaunchActivation();
  EXPECT_EQ(a.activation_token, "wl-token");
  EXPECT_EQ(a.startup_id, "launcher-3_TIME42");
  // Children of the shell (the opener's programs) must not spend the token again.
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  EXPECT_EQ(TakeLaunchActivation().activation_token, "");
}

}  // namespace
}  // namespace shell::gtk
