// Lists the controls inside a running program's top-level window, as a person
// would read them: one line per child window, UTF-8,
//   <class>\t<text>\t<visible 0|1>\t<left> <top> <right> <bottom>
// with the rectangle in screen coordinates, so a test can click one with real
// input. Wine draws child windows inside their X window, where X cannot read them.
//
//   window_controls.exe <window class>
//
// Exits 0, or 2 when no such window exists.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

BOOL CALLBACK Print(HWND child, LPARAM) {
  wchar_t name[128] = {};
  GetClassNameW(child, name, 128);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  RECT rect{};
  GetWindowRect(child, &rect);
  std::printf("%s\t%s\t%d\t%ld %ld %ld %ld\n", Utf8(name).c_str(), Utf8(text).c_str(), IsWindowVisible(child) ? 1 : 0,
              rect.left, rect.top, rect.right, rect.bottom);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(argv[1], nullptr);
  if (!window) return 2;
  EnumChildWindows(window, Print, 0);
  std::fflush(stdout);
  return 0;
}
