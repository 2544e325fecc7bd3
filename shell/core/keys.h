// The browser's everyday keys and mouse buttons: which input is the shell's and what it does.
// Everything else belongs to the page and reaches it untouched. The zoom keys and Ctrl with the
// wheel are the shell's only when the window's record allows zooming.
#pragma once

#include <string>

#include "shell/core/texts.h"

namespace shell {

// The keys the shell acts on, already freed from the keyboard layout (Ctrl with the key where a
// US layout has "R" is Ctrl+R under a Cyrillic layout too); `other` for the rest.
// `plus` is the key bearing "+" (with or without Shift, "=" on a US keyboard) and the keypad's
// "+"; `minus` and `digit0` likewise include the keypad's.
enum class Key { other, r, f, p, f5, left, right, enter, escape, plus, minus, digit0 };

struct Modifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
};

enum class ShellAction {
  none,  // not ours: the page gets it
  reload,
  reload_bypassing_cache,
  back,
  forward,
  print,
  open_find,
  find_next,
  find_previous,
  close_find,
  zoom_in,
  zoom_out,
  zoom_reset,
};

// What `key` with exactly `modifiers` does; `in_find_bar`: the find bar's entry has the keyboard;
// `zoom_keys`: the record allows zooming.
ShellAction ActionForKey(Key key, Modifiers modifiers, bool in_find_bar, bool zoom_keys);

// What turning the wheel by `dy` (negative: up, away from the person) with `modifiers` does.
ShellAction ActionForWheel(Modifiers modifiers, double dy, bool zoom_keys);

// The zoom level after a zoom action on `level` (1: the page's own size), within 25 % and 500 %.
double ZoomLevelAfter(ShellAction action, double level);

// What pressing mouse button `button` (numbered as X numbers them: 8 back, 9 forward) does.
ShellAction ActionForButton(unsigned button);

// The find bar counts matches up to this many: the engine marks each one it counts.
constexpr unsigned kMaxFindMatches = 1000;

// The find bar's line for `matches` found by a count limited to kMaxFindMatches.
std::string FindMatchesText(unsigned matches, Language language);

}  // namespace shell
