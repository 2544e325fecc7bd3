#include "shell/win32/startup_dialog_win32.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "shell/win32/utf16.h"

namespace shell::win32 {
namespace {

// A window station without WSF_VISIBLE has no desktop anyone sees: a dialog would wait forever.
bool DesktopVisible() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

void ShowStartupFailure(const FatalNoticeTexts& texts) {
  if (!DesktopVisible()) return;
  const std::wstring title_text = Widen(texts.title), close_text = Widen(texts.close),
                     plain = Widen(std::string(texts.sentence) + "\n\n" + std::string(texts.advice)),
                     details = Widen(texts.details), details_label = Widen(texts.details_label);
  const TASKDIALOG_BUTTON button{IDCLOSE, close_text.c_str()};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  // Esc and the frame's close button dismiss it too.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title_text.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = title_text.c_str();
  config.pszContent = plain.c_str();
  config.pszExpandedInformation = details.c_str();
  config.pszCollapsedControlText = details_label.c_str();
  config.pszExpandedControlText = details_label.c_str();
  config.cButtons = 1;
  config.pButtons = &button;
  config.nDefaultButton = IDCLOSE;
  if (FAILED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) {
    // Without the common controls' task dialog, the plain message box says the same.
    const std::wstring all = plain + L"\n\n" + details;
    MessageBoxW(nullptr, all.c_str(), title_text.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
}

}  // namespace shell::win32
