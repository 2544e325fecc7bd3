// The strips a window shows above its view, in plain Win32 controls: a thin loading line with the
// slow-service notice under it, laid over the view's top edge; a standing notice and a question with
// buttons, each taking its own room above the view.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/backend.h"

namespace shell::win32 {

class TopBars {
 public:
  explicit TopBars(HWND parent) : parent_(parent) {}
  TopBars(const TopBars&) = delete;
  TopBars& operator=(const TopBars&) = delete;

  void ShowLoading(const LoadingState& state);
  // Shows `text` in a row of its own at the top, or takes it away.
  void ShowNotice(std::optional<std::string_view> text);
  // Asks `text` with `buttons` (the first has the focus); a press hides the question, then calls
  // `answer` with the button's index. Replaces a question still up.
  void Ask(std::string_view text, std::vector<std::string> buttons, std::function<void(int)> answer);
  // Takes the question away unanswered.
  void Withdraw();

  // The keyboard: `to_page` gives it to the page, `forward` when it is left with Tab, back with
  // Shift+Tab, and neither when a question goes.
  void SetPageFocus(std::function<void(std::optional<bool> forward)> to_page) { to_page_ = std::move(to_page); }
  // Gives the keyboard to the question's first button (`forward`) or its last; false when no
  // question is up.
  bool TakeFocus(bool forward);
  // Whether the keyboard is on one of the strips' controls.
  bool HasFocus() const;
  // Keys for the strips, as a dialog's: Tab and Shift+Tab between the buttons and on to the page,
  // Enter presses the focused button, Esc answers with the first (the one that changes nothing).
  // Call from the loop for each message before it is dispatched; true when it was taken.
  static bool TranslateKey(MSG& message);

  // Places the strips in `client` and returns the rectangle left to the view.
  RECT Layout(RECT client);

 private:
  static LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HWND MakeStrip(const wchar_t* name);
  void Relayout();
  void PaintLoading(HDC dc, const RECT& area);
  int Scaled(int pixels) const;

  HWND parent_;
  HWND loading_ = nullptr;
  HWND notice_ = nullptr;
  HWND notice_text_ = nullptr;
  HWND question_ = nullptr;
  HWND question_text_ = nullptr;
  std::vector<HWND> question_buttons_;
  std::function<void(int)> answer_;
  std::function<void(std::optional<bool> forward)> to_page_;
  bool asking_ = false;
  LoadingState state_;
};

}  // namespace shell::win32
