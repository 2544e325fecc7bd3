// The strips a window shows above its view, in plain Win32 controls: a thin loading line with the
// slow-service notice under it, laid over the view's top edge; and the core's bars (BarSlot), each
// a row of text with its buttons taking its own room above the view, in slot order.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <vector>

#include "shell/core/backend.h"

namespace shell::win32 {

class TopBars {
 public:
  // `focus_page` gives the keyboard back to the page when a bar that had it goes.
  TopBars(HWND parent, std::function<void()> focus_page) : parent_(parent), focus_page_(std::move(focus_page)) {}
  ~TopBars();
  TopBars(const TopBars&) = delete;
  TopBars& operator=(const TopBars&) = delete;

  void ShowLoading(const LoadingState& state);
  // NativeWindow::ShowBar and RemoveBar.
  void Show(BarSlot slot, Bar bar);
  void Remove(BarSlot slot);

  // Places the strips in `client` and returns the rectangle left to the view.
  RECT Layout(RECT client);

 private:
  struct Strip {
    HWND window = nullptr;
    HWND text = nullptr;
    std::vector<HWND> buttons;
    std::function<void(std::size_t)> answer;
  };

  static LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HWND MakeStrip(const wchar_t* name);
  // Destroys `strip`'s window, giving the keyboard back to the page if the strip had it.
  void Drop(Strip& strip);
  void Relayout();
  void PaintLoading(HDC dc, const RECT& area);
  int Scaled(int pixels) const;

  HWND parent_;
  std::function<void()> focus_page_;
  HWND loading_ = nullptr;
  LoadingState state_;
  std::map<BarSlot, Strip> bars_;
};

}  // namespace shell::win32
