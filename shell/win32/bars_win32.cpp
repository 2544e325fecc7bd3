#include "shell/win32/bars_win32.h"

#include <algorithm>
#include <cmath>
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
  HWND strip = CreateWindowExW(0, kStripClass, name, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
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
  Relayout();
  InvalidateRect(loading_, nullptr, TRUE);
}

void TopBars::Show(BarSlot slot, Bar bar) {
  Remove(slot);
  Strip strip;
  strip.window = MakeStrip(bar.buttons.empty() ? L"notice" : L"question");
  if (!strip.window) return;
  SetWindowLongPtrW(strip.window, GWLP_ID, static_cast<LONG_PTR>(slot));
  strip.text = MakeLabel(strip.window, bar.text);
  for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
    const bool first = i == (bar.focus ? *bar.focus : 0);
    HWND button = CreateWindowExW(0, L"BUTTON", Widen(bar.buttons[i]).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, 0,
                                  0, 0, strip.window, reinterpret_cast<HMENU>(kFirstButtonId + i),
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    strip.buttons.push_back(button);
  }
  strip.answer = std::move(bar.answer);
  const std::optional<std::size_t> focus = bar.focus;
  Strip& shown = bars_[slot] = std::move(strip);
  Relayout();
  if (focus && *focus < shown.buttons.size()) SetFocus(shown.buttons[*focus]);
}

void TopBars::Remove(BarSlot slot) {
  auto it = bars_.find(slot);
  if (it == bars_.end()) return;
  Strip strip = std::move(it->second);
  bars_.erase(it);
  Drop(strip);
  Relayout();
}

void TopBars::Drop(Strip& strip) {
  HWND focus = GetFocus();
  const bool had_keyboard = focus && (focus == strip.window || IsChild(strip.window, focus));
  // Hidden now, destroyed from the loop: a press ends its strip from inside a button's own message.
  ShowWindow(strip.window, SW_HIDE);
  PostMessageW(strip.window, WM_CLOSE, 0, 0);
  if (had_keyboard && focus_page_) focus_page_();
}

void TopBars::Relayout() {
  // The parent's layout places the view and the strips together.
  RECT client{};
  GetClientRect(parent_, &client);
  SendMessageW(parent_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

RECT TopBars::Layout(RECT client) {
  const int width = client.right - client.left;
  for (auto& [slot, strip] : bars_) {
    const bool asks = !strip.buttons.empty();
    const int height = Scaled(asks ? kQuestionHeight : kRowHeight), pad = Scaled(kPadding), button = Scaled(kButtonWidth);
    SetWindowPos(strip.window, HWND_TOP, client.left, client.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    int right = width - pad;
    for (auto it = strip.buttons.rbegin(); it != strip.buttons.rend(); ++it) {
      right -= button;
      MoveWindow(*it, right, pad / 2, button, height - pad, TRUE);
      right -= pad;
    }
    MoveWindow(strip.text, pad, 0, std::max(0, right - pad), height, TRUE);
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
      case WM_COMMAND: {
        if (HIWORD(wparam) != BN_CLICKED) break;
        const auto slot = static_cast<BarSlot>(GetWindowLongPtrW(hwnd, GWLP_ID));
        auto it = bars->bars_.find(slot);
        if (it == bars->bars_.end() || it->second.window != hwnd) break;
        const auto index = static_cast<std::size_t>(LOWORD(wparam) - kFirstButtonId);
        auto answer = std::move(it->second.answer);
        bars->Remove(slot);
        if (answer) answer(index);
        handled = true;
        break;
      }
      case WM_CLOSE:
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
