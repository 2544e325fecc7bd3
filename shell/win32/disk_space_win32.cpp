// The notice of a nearly full disk under the profile: the runtime's storage writes fail there
// without a word to the page or the host, so the window says so itself.
#include <optional>
#include <string>

#include "shell/core/texts.h"
#include "shell/win32/utf16.h"
#include "shell/win32/window_win32.h"

namespace shell::win32 {
namespace {

// The figures of the volume holding `folder`; "free" is what this user may still write, within
// any quota.
std::optional<DiskSpace> QueryDiskSpace(const std::wstring& folder) {
  ULARGE_INTEGER available{}, total{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, nullptr)) return std::nullopt;
  return DiskSpace{available.QuadPart, total.QuadPart};
}

}  // namespace

void Win32Window::WatchDiskSpace(Backend& backend, const ViewOptions& options) {
  if (options.ephemeral || !options.profile_dir || !bars_) return;
  disk_space_.emplace(
      backend, ShellLanguage(options.language), [folder = Widen(*options.profile_dir)] { return QueryDiskSpace(folder); },
      [this](std::optional<std::string_view> notice) {
        if (bars_) bars_->ShowNotice(notice);
      });
}

}  // namespace shell::win32
