/*
 * Duplicates wide text into a terminated COM task-memory block.
 */
#include "shell/win32/webview2_com.h"

#include <cstring>

namespace webview2 {

LPWSTR CoTaskCopy(std::wstring_view text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  // The view carries no terminator guarantee, so one is written here.
  copy[text.size()] = L'\0';
  return copy;
}

}  // namespace webview2
