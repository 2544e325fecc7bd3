#include "shell/win32/icon_win32.h"

#include <cstdint>
#include <vector>

namespace shell::win32 {

Result<HICON> CreateWindowIcon(const Icon& icon) {
  if (auto valid = ValidateIcon(icon); !valid) return valid.error();

  std::vector<std::uint8_t> bgra(icon.rgba.begin(), icon.rgba.end());
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  // With 32-bit colour the alpha channel gives the shape; the AND mask (rows
  // padded to 16 bits) stays clear.
  const std::size_t mask_row = (icon.width + 15) / 16 * 2;
  const std::vector<std::uint8_t> mask(mask_row * icon.height, 0);

  HICON handle = CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(icon.width),
                            static_cast<int>(icon.height), 1, 32, mask.data(), bgra.data());
  if (!handle) return MakeError("invalid icon: CreateIcon failed");
  return handle;
}

void SetWindowIcon(HWND window, HICON icon) {
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

}  // namespace shell::win32
