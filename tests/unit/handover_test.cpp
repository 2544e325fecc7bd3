/*
 * Pins down the key=value text that a launch hands to a running instance, and the verdict the
 * instance gives on it. ParseHandover is fed hand-written messages first and then the output of
 * FormatHandover, so that the writer and the reader cannot drift apart unnoticed. JudgeHandover
 * gets Handover values built directly, without any text, together with facts about the instance.
 */
#include "shell/core/handover.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Handover, WhatAMessageMaySay) {
  struct Case {
    std::string message;
    bool ok;
    std::string startup_id;
    // Unset and empty differ: nullopt means that the message had no profile line, "" that it had
    // one with no value.
    std::optional<std::string> profile;
    // Empty by default, so an accepted row without a fifth value also checks that no token is
    // reported.
    std::string token = {};
  };
  // The value alone is one byte longer than kMaxHandoverMessage, before the key and the ending are
  // added.
  const std::string long_path = "/" + std::string(kMaxHandoverMessage, 'p');
  // The row with an embedded NUL gives its length, 23, because a plain literal would stop at the
  // NUL: 17 bytes of key and "=", 2 of "/p", the NUL, "q" and two newlines. Without the length it
  // would only repeat the cut-short case.
  const Case cases[] = {
      {"desktop-startup-id=xdotool-123_TIME4567\nveltarin-profile=/home/u/.local/share/app\n\n", true,
       "xdotool-123_TIME4567", "/home/u/.local/share/app"},
      {"\n", true, "", std::nullopt},                           // says nothing: the desktop asking
      {"veltarin-profile=\n\n", true, "", ""},                  // the engine's default profile
      {"veltarin-profile=/a=b c\n\n", true, "", "/a=b c"},      // only the first "=" splits
      {"activation-token=f3a9-01\nveltarin-profile=/p\n\n", true, "", "/p", "f3a9-01"},
      {"desktop-startup-id=id_TIME2\nactivation-token=tok\n\n", true, "id_TIME2", std::nullopt, "tok"},
      {"future-key=x\nveltarin-profile=/p\n\n", true, "", "/p"},  // a newer launch's key
      {"activation-token=a\x7f\n\n", true, "", std::nullopt, ""},
      {"activation-token=" + std::string(600, 'a') + "\n\n", true, "", std::nullopt, ""},
      // A startup id the window cannot take is dropped; the hand-over still stands.
      {"desktop-startup-id=bad\x01id\n\n", true, "", std::nullopt},
      {"desktop-startup-id=\xd0\xb8\xd0\xb4\n\n", true, "", std::nullopt},
      {"desktop-startup-id=" + std::string(600, 'a') + "\n\n", true, "", std::nullopt},

      {"", false, "", std::nullopt},
      {"veltarin-profile=/p\n", false, "", std::nullopt},       // cut short
      {"veltarin-profile=/p", false, "", std::nullopt},
      {"just a line\n\n", false, "", std::nullopt},
      {"veltarin-profile=relative/p\n\n", false, "", std::nullopt},
      {"veltarin-profile=/p\nveltarin-profile=/q\n\n", false, "", std::nullopt},
      {"desktop-startup-id=a\ndesktop-startup-id=b\n\n", false, "", std::nullopt},
      {"activation-token=a\nactivation-token=b\n\n", false, "", std::nullopt},
      {"veltarin-profile=/p\n\nmore\n", false, "", std::nullopt},
      {std::string("veltarin-profile=/p\0q\n\n", 23), false, "", std::nullopt},
      {"veltarin-profile=" + long_path + "\n\n", false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = ParseHandover(c.message);
    // Has to stop the test on a mismatch, since the value is dereferenced below. Only 80 bytes are
    // printed because one row is longer than a whole message may be.
    ASSERT_EQ(parsed.ok(), c.ok) << c.message.substr(0, 80);
    if (!c.ok) continue;
    EXPECT_EQ(parsed->startup_id, c.startup_id) << c.message;
    EXPECT_EQ(parsed->profile, c.profile) << c.message;
    EXPECT_EQ(parsed->activation_token, c.token) << c.message;
  }
}

TEST(Handover, WhatALaunchWritesReadsBack) {
  // An empty profile and an absent one must still differ after the round trip, and a value with
  // spaces and "=" must come back whole.
  const Handover handovers[] = {
      {"id_TIME1", "/home/u/.local/share/ru.veltarin.desktop", "tok-1"},
      {"", "", "tok-2"},
      {"", std::nullopt, ""},
      {"id", "/path with spaces/and=equals", ""},
  };
  for (const Handover& h : handovers) {
    const std::string text = FormatHandover(h);
    EXPECT_TRUE(HandoverComplete(text)) << text;
    // Complete only once the ending line has come, however the bytes arrive.
    EXPECT_FALSE(HandoverComplete(text.substr(0, text.size() - 1))) << text;
    auto back = ParseHandover(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->startup_id, h.startup_id);
    EXPECT_EQ(back->profile, h.profile);
    EXPECT_EQ(back->activation_token, h.activation_token);
  }
}

TEST(Handover, TheInstanceTakesOnlyItsOwnProfileAndNotWhileEnding) {
  // "/link" is another name of "/home/u/p"; nothing else is the same folder.
  auto same = [](const std::string& a, const std::string& b) {
    // Says false for two equal paths, so the rows with "/home/u/p" on both sides pass only if
    // equal names are accepted without its help. Both orders are listed so that the argument order
    // does not matter.
    return (a == "/link" && b == "/home/u/p") || (a == "/home/u/p" && b == "/link");
  };
  using V = HandoverVerdict;
  struct Case {
    // An unset `theirs` is a message that names no profile; an unset `mine` is an instance on the
    // engine's default, which only an empty `theirs` names.
    std::optional<std::string> theirs, mine;
    bool ending;
    V expected;
  };
  const Case cases[] = {
      {"/home/u/p", "/home/u/p", false, V::present},
      {"/home/u/p", "/home/u/p", true, V::ending},
      {"/link", "/home/u/p", false, V::present},
      {"/home/v/p", "/home/u/p", false, V::other_profile},
      {"/home/v/p", "/home/u/p", true, V::other_profile},  // not ours to wait for either
      {"", "/home/u/p", false, V::other_profile},           // the engine's default is not a folder of ours
      {"/home/u/p", std::nullopt, false, V::other_profile},
      {"", std::nullopt, false, V::present},
      {"", std::nullopt, true, V::ending},
      // The desktop asking names no profile: whatever the instance runs, it shows itself.
      {std::nullopt, "/home/u/p", false, V::present},
      {std::nullopt, std::nullopt, true, V::ending},
  };
  for (const Case& c : cases) {
    Handover h;
    h.profile = c.theirs;
    const InstanceFacts facts{c.ending, c.mine, same};
    EXPECT_EQ(JudgeHandover(h, facts), c.expected)
        << c.theirs.value_or("(unsaid)") << " to " << c.mine.value_or("(default)") << (c.ending ? " ending" : "");
  }
}

}  // namespace
}  // namespace shell
