#include "shell/win32/runtime_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "shell/win32/utf16.h"

namespace shell::win32 {
namespace {

HRESULT CALLBACK OnDialogEvent(HWND, UINT notification, WPARAM, LPARAM link, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED && link) {
    // The dialog's only link; opened by the default handler, the dialog stays up.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(link), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void ShowMissingRuntimeDialog(Language language) {
  const std::string url = Narrow(kRuntimeDownloadUrl);
  const std::string link = "<A href=\"" + url + "\">" + url + "</A>";
  const std::wstring content = Widen(Tr(Text::runtime_missing_text, language, {{"link", link}}));
  const std::wstring title = Widen(Tr(Text::runtime_missing_title, language));

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = OnDialogEvent;
  // Nothing to do with the answer: OK and Esc both just close it.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace shell::win32
