#include "shell/gtk/instance_gtk.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace shell::gtk
