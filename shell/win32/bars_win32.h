// The strips a window shows above its view, in plain Win32 controls: a thin loading line with the
// slow-service notice under it, laid over the view's top edge; and the core's bars (BarSlot), each
// a row of text with its buttons taking its own room above the view, in slot order. The buttons
// take the keyboard as a dialog's do.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "shell/core/backend.h"

namespace shell::win32 {

class TopBars {
 public:
  explicit TopBars(HWND parent) : parent_(parent) {}
  ~TopBars();
  TopBars(const TopBars&) = delete;
  TopBars& operator=(const TopBars&) = delete;

  void ShowLoading(const LoadingState& state);
  // NativeWindow::ShowBar and RemoveBar.
  void Show(BarSlot slot, Bar bar);
  void Remove(BarSlot slot);

  // The keyboard: `to_page` gives it to the page, `forward` when it is left with Tab, back with
  // Shift+Tab, and neither when a bar that had it goes.
  void SetPageFocus(std::function<void(std::optional<bool> forward)> to_page) { to_page_ = std::move(to_page); }
  // Gives the keyboard to the first bar's first button (`forward`) or the last bar's last one;
  // false when no bar has a button.
  bool TakeFocus(bool forward);
  // Whether the keyboard is on one of the strips' controls.
  bool HasFocus() const;
  // Keys for the strips, as a dialog's: Tab and Shift+Tab through the buttons of every bar and on
  // to the page, Enter presses the focused button, Escape the bar's `cancel` one. Call from the
  // loop for each message before it is dispatched; true when it was taken.
  static bool TranslateKey(MSG& message);

  // Places the strips in `client` and returns the rectangle left to the view.
  RECT Layout(RECT client);

 private:
  struct Strip {
    HWND window = nullptr;
    HWND text = nullptr;
    std::vector<HWND> buttons;
    std::function<void(std::size_t)> answer;
    std::optional<std::size_t> cancel;
  };

  static LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HWND MakeStrip(const wchar_t* name);
  // The bar whose strip is `hwnd`, or none.
  std::map<BarSlot, Strip>::iterator Find(HWND hwnd);
  // Answers the bar whose strip is `hwnd` with button `index`: the bar goes first.
  void Answer(HWND hwnd, std::size_t index);
  // Every bar's buttons in order, from the top.
  std::vector<HWND> Buttons() const;
  void Relayout();
  void PaintLoading(HDC dc, const RECT& area);
  int Scaled(int pixels) const;

  HWND parent_;
  HWND loading_ = nullptr;
  LoadingState state_;
  std::map<BarSlot, Strip> bars_;
  std::function<void(std::optional<bool> forward)> to_page_;
};

}  // namespace shell::win32
