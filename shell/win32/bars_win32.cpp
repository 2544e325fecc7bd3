/*
 * Runs the strips a window shows above its view, as child windows of one class whose user data
 * points back to the TopBars that made them. Showing or removing a strip changes the stored state
 * first and then calls Relayout, which sends the parent a WM_SIZE so that placing happens in one
 * spot, Layout. Button presses and Escape come back to StripProc as WM_COMMAND and end in Answer,
 * which takes the bar away before it runs the bar's callback. Keys are caught earlier, by
 * TranslateKey in the message loop.
 */
#include "shell/win32/bars_win32.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

#include "shell/win32/compat.h"
#include "shell/win32/event_guard.h"
#include "shell/win32/utf16.h"

namespace shell::win32 {
namespace {

constexpr wchar_t kStripClass[] = L"VeltarinStrip";
constexpr int kLineHeight = 3;       // the loading line, in logical pixels
constexpr int kRowHeight = 28;       // a row of text, in logical pixels
constexpr int kQuestionHeight = 40;  // the question with its buttons
constexpr int kButtonWidth = 120;
constexpr int kPadding = 8;
// Starts above the dialog ids IDOK (1) and IDCANCEL (2), so StripProc can tell Escape from a
// press. A bar's second button has id 101 and comes back as index 1.
constexpr UINT_PTR kFirstButtonId = 100;

// A stock object belongs to the system: the controls and the painted notice share it and nothing
// here deletes it.
HFONT Font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void RegisterStripClass(WNDPROC proc) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A class brush given as a system colour is the colour's index plus one.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  cls.lpszClassName = kStripClass;
  RegisterClassExW(&cls);  // a second window's registration finds the class there
}

HWND MakeLabel(HWND strip, std::string_view text) {
  HWND label = CreateWindowExW(0, L"STATIC", Widen(text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE,
                               0, 0, 0, 0, strip, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  return label;
}

}  // namespace

// Rounds to the nearest pixel: at one and a half times the default DPI, 3 logical pixels become
// 4.5 and then 5.
int TopBars::Scaled(int pixels) const {
  return static_cast<int>(std::lround(pixels * static_cast<double>(DpiForWindow(parent_)) / kDefaultDpi));
}

// The strip starts hidden and without size; Layout places and shows it. Null when the window could
// not be made, which callers must check.
HWND TopBars::MakeStrip(const wchar_t* name) {
  RegisterStripClass(&StripProc);
  // A control parent: dialog navigation goes into its buttons.
  HWND strip = CreateWindowExW(WS_EX_CONTROLPARENT, kStripClass, name, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 0, 0, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Messages sent during creation come before this, so StripProc finds no owner for them and uses
  // the default handling.
  if (strip) SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return strip;
}

TopBars::~TopBars() {
  // The strips go with the parent window; only their answers, which may hold the core, go here.
  for (auto& [slot, strip] : bars_) strip.answer = nullptr;
}

void TopBars::ShowLoading(const LoadingState& state) {
  state_ = state;
  if (!loading_) loading_ = MakeStrip(L"loading");
  if (!loading_) return;
  // The new state is already stored, since Layout reads it to choose the strip's height and
  // whether it shows.
  Relayout();
  // Progress can change while the size stays the same, and then only this brings a repaint.
  InvalidateRect(loading_, nullptr, TRUE);
}

void TopBars::Show(BarSlot slot, Bar bar) {
  // A bar already in the slot goes without its answer being called.
  Remove(slot);
  Strip strip;
  strip.window = MakeStrip(bar.buttons.empty() ? L"notice" : L"question");
  if (!strip.window) return;
  strip.text = MakeLabel(strip.window, bar.text);
  for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
    HWND button = CreateWindowExW(0, L"BUTTON", Widen(bar.buttons[i]).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | (bar.focus == i ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                  0, 0, 0, 0, strip.window, reinterpret_cast<HMENU>(kFirstButtonId + i),
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    strip.buttons.push_back(button);
  }
  strip.answer = std::move(bar.answer);
  strip.cancel = bar.cancel;
  Strip& shown = bars_[slot] = std::move(strip);
  Relayout();
  // Comes after Relayout, so the strip has its place before it takes the keyboard. An index beyond
  // the buttons is ignored.
  if (bar.focus && *bar.focus < shown.buttons.size()) SetFocus(shown.buttons[*bar.focus]);
}

void TopBars::Remove(BarSlot slot) {
  auto it = bars_.find(slot);
  if (it == bars_.end()) return;
  HWND focus = GetFocus();
  HWND window = it->second.window;
  // Asked before the strip is hidden, because hiding it can move the focus.
  const bool had_keyboard = focus && (focus == window || IsChild(window, focus));
  // Once erased, the strip is no longer found by Find, so a message that still reaches its window
  // answers nothing.
  bars_.erase(it);
  // Hidden now, destroyed from the loop: a press ends its bar from inside a button's own message.
  ShowWindow(window, SW_HIDE);
  PostMessageW(window, WM_CLOSE, 0, 0);
  Relayout();
  // The keyboard must not stay on a button that is going away.
  if (had_keyboard && to_page_) to_page_(std::nullopt);
}

std::map<BarSlot, TopBars::Strip>::iterator TopBars::Find(HWND hwnd) {
  return std::find_if(bars_.begin(), bars_.end(), [hwnd](const auto& entry) { return entry.second.window == hwnd; });
}

void TopBars::Answer(HWND hwnd, std::size_t index) {
  auto it = Find(hwnd);
  if (it == bars_.end() || index >= it->second.buttons.size()) return;
  // Moved out first, because Remove erases the entry that holds it. With the bar gone before the
  // call, the callback can show a new bar in the same slot, and a second press finds nothing to
  // answer.
  auto answer = std::move(it->second.answer);
  Remove(it->first);
  if (answer) answer(index);
}

std::vector<HWND> TopBars::Buttons() const {
  std::vector<HWND> out;
  // The map's order is the order in which Layout stacks the bars, so Tab moves the way the eye
  // does.
  for (const auto& [slot, strip] : bars_) out.insert(out.end(), strip.buttons.begin(), strip.buttons.end());
  return out;
}

bool TopBars::TakeFocus(bool forward) {
  const std::vector<HWND> buttons = Buttons();
  if (buttons.empty()) return false;
  SetFocus(forward ? buttons.front() : buttons.back());
  return true;
}

bool TopBars::HasFocus() const {
  HWND focus = GetFocus();
  if (!focus) return false;
  for (const auto& [slot, strip] : bars_)
    if (focus == strip.window || IsChild(strip.window, focus)) return true;
  return false;
}

bool TopBars::TranslateKey(MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_KEYUP && message.message != WM_CHAR) return false;
  HWND strip = GetParent(message.hwnd);
  wchar_t name[32] = {};
  // The class is checked before the user data is read: another class's window may keep something
  // else there.
  if (!strip || !GetClassNameW(strip, name, 32) || std::wcscmp(name, kStripClass) != 0) return false;
  auto* bars = reinterpret_cast<TopBars*>(GetWindowLongPtrW(strip, GWLP_USERDATA));
  if (!bars) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
    // Through every bar's buttons, from the top; past the last one (or before the first) lies the page.
    const bool forward = GetKeyState(VK_SHIFT) >= 0;
    const std::vector<HWND> buttons = bars->Buttons();
    const auto at = std::find(buttons.begin(), buttons.end(), message.hwnd);
    // A button of a bar already removed is not in the list, so its Tab is left to the loop.
    if (at == buttons.end()) return false;
    // With three buttons over two bars, Tab on the second goes to the third, Tab on the third
    // calls `to_page_(true)`, and Shift+Tab on the first calls `to_page_(false)`.
    if (forward ? at + 1 != buttons.end() : at != buttons.begin()) {
      SetFocus(forward ? *(at + 1) : *(at - 1));
    } else if (bars->to_page_) {
      bars->to_page_(forward);
    }
    return true;
  }
  if (message.message == WM_CHAR && message.wParam == L'\t') return true;  // Tab was taken as its key went down
  // Sends the strip DM_GETDEFID for Enter and IDCANCEL for Escape, both handled in StripProc. It
  // also dispatches what it takes, so the loop must not do so again.
  return IsDialogMessageW(strip, &message) != FALSE;
}

void TopBars::Relayout() {
  // The parent's layout places the view and the strips together.
  RECT client{};
  GetClientRect(parent_, &client);
  // Sent, not posted: the layout has run when this returns.
  SendMessageW(parent_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

RECT TopBars::Layout(RECT client) {
  const int width = client.right - client.left;
  for (auto& [slot, strip] : bars_) {
    const bool asks = !strip.buttons.empty();
    const int height = Scaled(asks ? kQuestionHeight : kRowHeight), pad = Scaled(kPadding), button = Scaled(kButtonWidth);
    SetWindowPos(strip.window, HWND_TOP, client.left, client.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    int right = width - pad;
    // Placed from the right, last button first, so they read in order. At scale 1 and width 600,
    // two buttons start at 472 and 344, and the text gets 328 pixels from 8.
    for (auto it = strip.buttons.rbegin(); it != strip.buttons.rend(); ++it) {
      right -= button;
      MoveWindow(*it, right, pad / 2, button, height - pad, TRUE);
      right -= pad;
    }
    // A window too narrow for its buttons leaves the text no width instead of a negative one.
    MoveWindow(strip.text, pad, 0, std::max(0, right - pad), height, TRUE);
    // Each bar lowers the view's top: a question above a notice takes 40 + 28 = 68 pixels at scale
    // 1.
    client.top += height;
  }
  if (loading_) {
    const bool shown = state_.active || !state_.notice.empty();
    const int height = Scaled(kLineHeight) + (state_.notice.empty() ? 0 : Scaled(kRowHeight));
    // Over the view's top edge: the page keeps its room.
    SetWindowPos(loading_, HWND_TOP, client.left, client.top, width, height,
                 SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  return client;
}

void TopBars::PaintLoading(HDC dc, const RECT& area) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_INFOBK));
  RECT line = area;
  line.bottom = line.top + Scaled(kLineHeight);
  if (state_.active) {
    RECT done = line;
    // Progress outside 0 to 1 is clamped, so the fill stays within the line: 0.25 of 800 pixels
    // fills 200.
    done.right = done.left + static_cast<LONG>(std::lround((line.right - line.left) * std::clamp(state_.progress, 0.0, 1.0)));
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  if (state_.notice.empty()) return;
  RECT row = area;
  row.top = line.bottom;
  row.left += Scaled(kPadding);
  const std::wstring text = Widen(state_.notice);
  HGDIOBJ old = SelectObject(dc, Font());
  // Keeps the background filled above visible behind the letters.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

LRESULT CALLBACK TopBars::StripProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* bars = reinterpret_cast<TopBars*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!bars) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  bool handled = false;
  // An exception must not unwind through the system code that calls a window procedure.
  GuardCallback([&] {
    switch (message) {
      case WM_PAINT:
        if (hwnd == bars->loading_) {
          PAINTSTRUCT paint;
          HDC dc = BeginPaint(hwnd, &paint);
          RECT area{};
          GetClientRect(hwnd, &area);
          bars->PaintLoading(dc, area);
          EndPaint(hwnd, &paint);
          handled = true;
        }
        break;
      case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOBK));
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOTEXT));
        // The label's background is painted with this brush; it is the system's and is not freed.
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
        handled = true;
        break;
      case DM_GETDEFID: {
        // For the dialog keys: Enter presses the focused button.
        HWND focus = GetFocus();
        if (focus && GetParent(focus) == hwnd) {
          result = MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
          handled = true;
        }
        break;
      }
      case WM_COMMAND: {
        auto it = bars->Find(hwnd);
        if (it == bars->bars_.end()) break;
        if (LOWORD(wparam) == IDCANCEL) {
          // Escape: the answer that changes nothing, where the bar has one.
          if (it->second.cancel) bars->Answer(hwnd, *it->second.cancel);
          handled = true;
        } else if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) >= kFirstButtonId) {
          // Answer erases the bar, so `it` must not be used after this call.
          bars->Answer(hwnd, static_cast<std::size_t>(LOWORD(wparam) - kFirstButtonId));
          handled = true;
        }
        break;
      }
      case WM_CLOSE:
        // Posted by Remove. The label and buttons are children and are destroyed with the strip.
        DestroyWindow(hwnd);
        handled = true;
        break;
      default:
        break;
    }
  });
  return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace shell::win32
