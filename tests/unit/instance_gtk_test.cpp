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

TEST(SingleInstance, TheLaunchsActivationIsTakenOutOfTheEnvironment) {
  setenv("XDG_ACTIVATION_TOKEN", "wl-token", 1);
  setenv("DESKTOP_STARTUP_ID", "launcher-3_TIME42", 1);
  const Handover a = TakeLaunchActivation();
  EXPECT_EQ(a.activation_token, "wl-token");
  EXPECT_EQ(a.startup_id, "launcher-3_TIME42");
  EXPECT_FALSE(a.profile);
  // Children of the shell (the opener's programs) must not spend the token again.
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  EXPECT_EQ(TakeLaunchActivation().activation_token, "");

  // One the window could not be given is dropped, and still taken out.
  setenv("XDG_ACTIVATION_TOKEN", "bad\ttoken", 1);
  EXPECT_EQ(TakeLaunchActivation().activation_token, "");
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
}

}  // namespace
}  // namespace shell::gtk
