#include "shell/win32/runtime_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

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

void ShowMissingRuntimeDialog() {
  const std::wstring url = kRuntimeDownloadUrl;
  const std::wstring content =
      L"Could not find the WebView2 Runtime.\n\n"
      L"Make sure it is installed or download it from <A href=\"" + url + L"\">" + url + L"</A>\n\n"
      L"You may have it installed on another user account, but it is not available for this one.\n";

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = OnDialogEvent;
  // Nothing to do with the answer: OK and Esc both just close it.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace shell::win32
