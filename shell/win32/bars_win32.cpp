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
constexpr UINT_PTR kFirstButtonId = 100;

HFONT Font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void RegisterStripClass(WNDPROC proc) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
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

int TopBars::Scaled(int pixels) const {
  return static_cast<int>(std::lround(pixels * static_cast<double>(DpiForWindow(parent_)) / kDefaultDpi));
}

HWND TopBars::MakeStrip(const wchar_t* name) {
  RegisterStripClass(&StripProc);
  // A control parent: dialog navigation goes into its buttons.
  HWND strip = CreateWindowExW(WS_EX_CONTROLPARENT, kStripClass, name, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 0, 0, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (strip) SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return strip;
}

void TopBars::ShowNotice(std::optional<std::string_view> text) {
  if (notice_text_) DestroyWindow(notice_text_);
  notice_text_ = nullptr;
  if (text) {
    if (!notice_) notice_ = MakeStrip(L"notice");
    if (notice_) notice_text_ = MakeLabel(notice_, *text);
  }
  Relayout();
}

void TopBars::ShowLoading(const LoadingState& state) {
  state_ = state;
  if (!loading_) loading_ = MakeStrip(L"loading");
  if (!loading_) return;
  Relayout();
  InvalidateRect(loading_, nullptr, TRUE);
}

void TopBars::Ask(std::string_view text, std::vector<std::string> buttons, std::function<void(int)> answer) {
  Withdraw();
  if (!question_) question_ = MakeStrip(L"question");
  if (!question_) return;
  // The last question's controls go only now: a press ends it from inside a button's own message.
  for (HWND button : question_buttons_) DestroyWindow(button);
  question_buttons_.clear();
  if (question_text_) DestroyWindow(question_text_);
  question_text_ = MakeLabel(question_, text);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    HWND button = CreateWindowExW(0, L"BUTTON", Widen(buttons[i]).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                                  0, 0, 0, question_, reinterpret_cast<HMENU>(kFirstButtonId + i),
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    question_buttons_.push_back(button);
  }
  answer_ = std::move(answer);
  asking_ = true;
  Relayout();
  // "Wait" has the focus: Enter pressed at a frozen page must not throw away what it holds.
  if (!question_buttons_.empty()) SetFocus(question_buttons_.front());
}

void TopBars::Withdraw() {
  answer_ = nullptr;
  if (!asking_) return;
  // The keyboard must not stay on a button that is going away.
  const bool had_focus = HasFocus();
  asking_ = false;
  Relayout();
  if (had_focus && to_page_) to_page_(std::nullopt);
}

bool TopBars::TakeFocus(bool forward) {
  if (!asking_ || question_buttons_.empty()) return false;
  SetFocus(forward ? question_buttons_.front() : question_buttons_.back());
  return true;
}

bool TopBars::HasFocus() const {
  HWND focus = GetFocus();
  for (HWND strip : {notice_, question_}) {
    if (strip && focus && (focus == strip || IsChild(strip, focus))) return true;
  }
  return false;
}

bool TopBars::TranslateKey(MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_KEYUP && message.message != WM_CHAR) return false;
  HWND strip = GetParent(message.hwnd);
  wchar_t name[32] = {};
  if (!strip || !GetClassNameW(strip, name, 32) || std::wcscmp(name, kStripClass) != 0) return false;
  auto* bars = reinterpret_cast<TopBars*>(GetWindowLongPtrW(strip, GWLP_USERDATA));
  if (!bars) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && strip == bars->question_ && bars->to_page_) {
    // Past the last button (or before the first) lies the page.
    const bool forward = GetKeyState(VK_SHIFT) >= 0;
    const auto& buttons = bars->question_buttons_;
    if (!buttons.empty() && message.hwnd == (forward ? buttons.back() : buttons.front())) {
      bars->to_page_(forward);
      return true;
    }
  }
  return IsDialogMessageW(strip, &message) != FALSE;
}

void TopBars::Relayout() {
  // The parent's layout places the view and the strips together.
  RECT client{};
  GetClientRect(parent_, &client);
  SendMessageW(parent_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

RECT TopBars::Layout(RECT client) {
  const int width = client.right - client.left;
  if (notice_) {
    if (notice_text_) {
      const int height = Scaled(kRowHeight), pad = Scaled(kPadding);
      SetWindowPos(notice_, HWND_TOP, client.left, client.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
      MoveWindow(notice_text_, pad, 0, std::max(0, width - 2 * pad), height, TRUE);
      client.top += height;
    } else {
      ShowWindow(notice_, SW_HIDE);
    }
  }
  if (question_) {
    if (asking_) {
      const int height = Scaled(kQuestionHeight), pad = Scaled(kPadding), button = Scaled(kButtonWidth);
      SetWindowPos(question_, HWND_TOP, client.left, client.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
      int right = width - pad;
      for (auto it = question_buttons_.rbegin(); it != question_buttons_.rend(); ++it) {
        right -= button;
        MoveWindow(*it, right, pad / 2, button, height - pad, TRUE);
        right -= pad;
      }
      MoveWindow(question_text_, pad, 0, std::max(0, right - pad), height, TRUE);
      client.top += height;
    } else {
      ShowWindow(question_, SW_HIDE);
    }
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
    done.right = done.left + static_cast<LONG>(std::lround((line.right - line.left) * std::clamp(state_.progress, 0.0, 1.0)));
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  if (state_.notice.empty()) return;
  RECT row = area;
  row.top = line.bottom;
  row.left += Scaled(kPadding);
  const std::wstring text = Widen(state_.notice);
  HGDIOBJ old = SelectObject(dc, Font());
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
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
        handled = true;
        break;
      case DM_GETDEFID: {
        // For the dialog keys: Enter presses the focused button.
        HWND focus = GetFocus();
        if (hwnd == bars->question_ && focus && GetParent(focus) == hwnd) {
          result = MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
          handled = true;
        }
        break;
      }
      case WM_COMMAND: {
        if (hwnd != bars->question_ || !bars->answer_) break;
        int index = -1;
        if (LOWORD(wparam) == IDCANCEL) {
          index = 0;  // Esc: the answer that changes nothing
        } else if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) >= kFirstButtonId &&
                   LOWORD(wparam) < kFirstButtonId + bars->question_buttons_.size()) {
          index = static_cast<int>(LOWORD(wparam) - kFirstButtonId);
        }
        if (index < 0) break;
        auto answer = std::exchange(bars->answer_, nullptr);
        bars->Withdraw();
        answer(index);
        handled = true;
        break;
      }
      default:
        break;
    }
  });
  return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace shell::win32
