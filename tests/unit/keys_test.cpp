/*
 * Checks how keys, the wheel and mouse buttons become ShellAction values, and what follows from
 * them: the next zoom level and the find bar's count text. The functions get their context as
 * arguments, such as whether the find bar has the keyboard and whether zooming is allowed, so the
 * tables need no window. An input that the shell does not claim gives ShellAction::none.
 */
#include "shell/core/keys.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Fields left out keep their defaults. Designated initialisers must follow the declaration order
// of the fields, which is why shift comes before alt.
constexpr Modifiers kNone{}, kCtrl{.ctrl = true}, kShift{.shift = true}, kAlt{.alt = true},
    kCtrlShift{.ctrl = true, .shift = true}, kCtrlAlt{.ctrl = true, .alt = true},
    kAltShift{.shift = true, .alt = true}, kSuperCtrl{.ctrl = true, .super = true};

TEST(Keys, EachInputReachesItsActionWithExactlyItsModifiers) {
  struct Case {
    Key key;
    Modifiers modifiers;
    bool in_find_bar;
    ShellAction action;
  };
  // An extra modifier is never ignored here: Ctrl+R reloads, Ctrl+Shift+R reloads past the cache,
  // and Ctrl+Alt+R is not the shell's at all.
  const Case cases[] = {
      {Key::f5, kNone, false, ShellAction::reload},
      {Key::r, kCtrl, false, ShellAction::reload},
      {Key::r, kCtrlShift, false, ShellAction::reload_bypassing_cache},
      {Key::f5, kCtrl, false, ShellAction::reload_bypassing_cache},
      {Key::f5, kShift, false, ShellAction::reload_bypassing_cache},
      {Key::left, kAlt, false, ShellAction::back},
      {Key::right, kAlt, false, ShellAction::forward},
      {Key::p, kCtrl, false, ShellAction::print},
      {Key::f, kCtrl, false, ShellAction::open_find},
      // Ours work from the find bar too.
      {Key::r, kCtrl, true, ShellAction::reload},
      {Key::f, kCtrl, true, ShellAction::open_find},
      // The page's own: plain letters, arrows, other combinations, the desktop's Super.
      {Key::r, kNone, false, ShellAction::none},
      {Key::f, kShift, false, ShellAction::none},
      {Key::left, kNone, false, ShellAction::none},
      {Key::left, kCtrlAlt, false, ShellAction::none},  // switching workspaces
      {Key::right, kAltShift, false, ShellAction::none},
      {Key::r, kCtrlAlt, false, ShellAction::none},
      {Key::p, kCtrlShift, false, ShellAction::none},
      {Key::r, kSuperCtrl, false, ShellAction::none},
      {Key::f5, kAlt, false, ShellAction::none},
      {Key::other, kCtrl, false, ShellAction::none},
      // Enter and Escape are the find bar's only while it has the keyboard.
      {Key::enter, kNone, true, ShellAction::find_next},
      {Key::enter, kShift, true, ShellAction::find_previous},
      {Key::escape, kNone, true, ShellAction::close_find},
      {Key::enter, kNone, false, ShellAction::none},
      {Key::escape, kNone, false, ShellAction::none},
      {Key::escape, kCtrl, true, ShellAction::none},
  };
  // Zooming stays off for this whole table; the next test covers it.
  for (const Case& c : cases)
    EXPECT_EQ(ActionForKey(c.key, c.modifiers, c.in_find_bar, false), c.action)
        << "key " << static_cast<int>(c.key) << " ctrl " << c.modifiers.ctrl << " shift " << c.modifiers.shift
        << " alt " << c.modifiers.alt << " super " << c.modifiers.super << " find bar " << c.in_find_bar;
}

TEST(Keys, ZoomIsTheShellsOnlyWhenTheRecordAllowsIt) {
  struct Case {
    Key key;
    Modifiers modifiers;
    ShellAction action;  // with zooming allowed; without, always none
  };
  // Plus is the one key here that takes Shift as well as Ctrl alone; Ctrl+Shift+minus gives none.
  const Case cases[] = {
      {Key::plus, kCtrl, ShellAction::zoom_in},
      {Key::plus, kCtrlShift, ShellAction::zoom_in},  // "+" is a shifted key on most layouts
      {Key::minus, kCtrl, ShellAction::zoom_out},
      {Key::digit0, kCtrl, ShellAction::zoom_reset},
      {Key::plus, kNone, ShellAction::none},
      {Key::minus, kCtrlShift, ShellAction::none},
      {Key::digit0, kCtrlAlt, ShellAction::none},
      {Key::plus, kSuperCtrl, ShellAction::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(ActionForKey(c.key, c.modifiers, false, true), c.action);
    EXPECT_EQ(ActionForKey(c.key, c.modifiers, true, true), c.action) << "from the find bar too";
    // With zooming off even Ctrl+plus is left unclaimed, not swallowed.
    EXPECT_EQ(ActionForKey(c.key, c.modifiers, false, false), ShellAction::none);
  }
  // The other keys do not depend on it.
  EXPECT_EQ(ActionForKey(Key::r, kCtrl, false, true), ShellAction::reload);

  // A negative delta zooms in and a positive one out. Half a step is enough to act, while zero
  // does nothing.
  EXPECT_EQ(ActionForWheel(kCtrl, -1, true), ShellAction::zoom_in);
  EXPECT_EQ(ActionForWheel(kCtrl, 0.5, true), ShellAction::zoom_out);
  EXPECT_EQ(ActionForWheel(kCtrl, 0, true), ShellAction::none);
  EXPECT_EQ(ActionForWheel(kNone, -1, true), ShellAction::none);
  EXPECT_EQ(ActionForWheel(kCtrl, -1, false), ShellAction::none);

  // Steps are 0.1 and stop at the ends of the range: 0.26 - 0.1 would be 0.16, so the result is
  // held at 0.25. The comparison allows for rounding, as 0.1 has no exact binary form.
  EXPECT_DOUBLE_EQ(ZoomLevelAfter(ShellAction::zoom_in, 1.0), 1.1);
  EXPECT_DOUBLE_EQ(ZoomLevelAfter(ShellAction::zoom_out, 1.1), 1.0);
  EXPECT_DOUBLE_EQ(ZoomLevelAfter(ShellAction::zoom_in, 4.9), 5.0);
  EXPECT_DOUBLE_EQ(ZoomLevelAfter(ShellAction::zoom_out, 0.26), 0.25);
  EXPECT_DOUBLE_EQ(ZoomLevelAfter(ShellAction::zoom_reset, 3.0), 1.0);
}

TEST(Keys, MouseButtonsEightAndNineGoBackAndForward) {
  EXPECT_EQ(ActionForButton(8), ShellAction::back);
  EXPECT_EQ(ActionForButton(9), ShellAction::forward);
  // The neighbours of 8 and 9 are listed to catch a range check that is too wide.
  for (unsigned button : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u}) EXPECT_EQ(ActionForButton(button), ShellAction::none) << button;
}

TEST(Keys, FindBarCountsMatchesUpToItsLimit) {
  // Zero has a wording of its own instead of a count of 0.
  EXPECT_EQ(FindMatchesText(0, Language::ru), "Не найдено");
  EXPECT_EQ(FindMatchesText(1, Language::ru), "Совпадений: 1");
  // Exactly the limit is still an exact count; the "+" starts at 1001, where the number shown
  // stays at 1000.
  EXPECT_EQ(FindMatchesText(kMaxFindMatches, Language::en), "Matches: 1000");
  EXPECT_EQ(FindMatchesText(kMaxFindMatches + 1, Language::ru), "Совпадений: 1000+");
  // The largest 32-bit count must neither wrap nor turn negative.
  EXPECT_EQ(FindMatchesText(0xFFFFFFFFu, Language::en), "Matches: 1000+");
}

}  // namespace
}  // namespace shell
