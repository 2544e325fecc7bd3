/*
 * Maps key presses, wheel turns and mouse buttons to shell actions, with `none` leaving the input
 * to the page. A key is tried against up to three tables, the find bar's first, then zoom, then
 * the general one, and the first match wins. A zoom action then goes through ZoomLevelAfter to
 * become a new level. No state is kept here: the caller passes in whether the find bar has the
 * keyboard, whether zooming is allowed and the current level.
 */
#include "shell/core/keys.h"

#include <algorithm>
#include <array>

namespace shell {
namespace {

struct Binding {
  Key key;
  bool ctrl, shift, alt;
  ShellAction action;
};

constexpr std::array kBindings{
    Binding{Key::f5, false, false, false, ShellAction::reload},
    Binding{Key::r, true, false, false, ShellAction::reload},
    Binding{Key::r, true, true, false, ShellAction::reload_bypassing_cache},
    Binding{Key::f5, true, false, false, ShellAction::reload_bypassing_cache},
    Binding{Key::f5, false, true, false, ShellAction::reload_bypassing_cache},
    Binding{Key::left, false, false, true, ShellAction::back},
    Binding{Key::right, false, false, true, ShellAction::forward},
    Binding{Key::p, true, false, false, ShellAction::print},
    Binding{Key::f, true, false, false, ShellAction::open_find},
};

// Only while the find bar's entry has the keyboard, so the page keeps its Enter and Escape.
constexpr std::array kFindBarBindings{
    Binding{Key::enter, false, false, false, ShellAction::find_next},
    Binding{Key::enter, false, true, false, ShellAction::find_previous},
    Binding{Key::escape, false, false, false, ShellAction::close_find},
};

// Only when the record allows zooming. Shift gives "+" on most layouts, so it is allowed there.
constexpr std::array kZoomBindings{
    Binding{Key::plus, true, false, false, ShellAction::zoom_in},
    Binding{Key::plus, true, true, false, ShellAction::zoom_in},
    Binding{Key::minus, true, false, false, ShellAction::zoom_out},
    Binding{Key::digit0, true, false, false, ShellAction::zoom_reset},
};

constexpr double kZoomStep = 1.1, kZoomMin = 0.25, kZoomMax = 5.0;

// Modifiers must match exactly, so Ctrl+Shift+P finds nothing although Ctrl+P prints. `super` is
// not compared here; ActionForKey turns it away first.
ShellAction Lookup(const auto& table, Key key, Modifiers m) {
  for (const Binding& b : table)
    if (b.key == key && b.ctrl == m.ctrl && b.shift == m.shift && b.alt == m.alt) return b.action;
  return ShellAction::none;
}

}  // namespace

ShellAction ActionForKey(Key key, Modifiers modifiers, bool in_find_bar, bool zoom_keys) {
  // The desktop's own shortcuts (Super with anything) are never ours.
  if (key == Key::other || modifiers.super) return ShellAction::none;
  // A miss falls through to the later tables, so Ctrl+R still reloads while the find bar has the
  // keyboard.
  if (in_find_bar)
    if (const ShellAction a = Lookup(kFindBarBindings, key, modifiers); a != ShellAction::none) return a;
  if (zoom_keys)
    if (const ShellAction a = Lookup(kZoomBindings, key, modifiers); a != ShellAction::none) return a;
  return Lookup(kBindings, key, modifiers);
}

ShellAction ActionForWheel(Modifiers modifiers, double dy, bool zoom_keys) {
  // A `dy` of 0 has no direction and would otherwise count as zooming out below.
  if (!zoom_keys || !modifiers.ctrl || modifiers.super || dy == 0) return ShellAction::none;
  return dy < 0 ? ShellAction::zoom_in : ShellAction::zoom_out;
}

double ZoomLevelAfter(ShellAction action, double level) {
  switch (action) {
    // Steps multiply, so one in and one out cancel (1.0, 1.1, 1.0) except where the clamp cut a
    // step: 5.0 stays 5.0 on zooming in, and zooming out then gives about 4.55.
    case ShellAction::zoom_in: return std::clamp(level * kZoomStep, kZoomMin, kZoomMax);
    case ShellAction::zoom_out: return std::clamp(level / kZoomStep, kZoomMin, kZoomMax);
    case ShellAction::zoom_reset: return 1.0;
    default: return level;
  }
}

ShellAction ActionForButton(unsigned button) {
  switch (button) {
    case 8: return ShellAction::back;
    case 9: return ShellAction::forward;
    default: return ShellAction::none;
  }
}

// 1000 matches read "1000" and 1001 read "1000+"; zero has a text of its own.
std::string FindMatchesText(unsigned matches, Language language) {
  if (matches == 0) return std::string(Tr(Text::find_not_found, language));
  // The engine reports a count beyond its limit as more than the limit.
  const std::string count = matches > kMaxFindMatches ? std::to_string(kMaxFindMatches) + "+" : std::to_string(matches);
  return Tr(Text::find_matches, language, {{"count", count}});
}

}  // namespace shell
