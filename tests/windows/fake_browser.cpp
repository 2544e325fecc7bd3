// A default browser of the classic kind, for tests under Wine: registered for
// http and https with a `ddeexec` key, so the shell starts it, waits until it
// is ready for input, and then hands it the address over DDE (service
// "FakeBrowser", topic "WWW_OpenURL").
//
//   fake_browser.exe <folder>
//
// In <folder>: it creates `started` at once; while `hold` exists it does not
// become ready until `release` appears (at most a minute), which makes the
// shell's call wait on it as long as the test wants; every DDE command it gets
// is appended as a line to `opened.txt`. It exits when the shell disconnects.
#include <windows.h>
#include <ddeml.h>

#include <string>

namespace {

std::wstring g_folder;
DWORD g_instance = 0;

bool Exists(const wchar_t* name) {
  return GetFileAttributesW((g_folder + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const wchar_t* name) {
  HANDLE file = CreateFileW((g_folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void Record(const std::wstring& command) {
  HANDLE file = CreateFileW((g_folder + L"\\opened.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring line = command + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring Text(HSZ handle) {
  wchar_t text[256] = {};
  DdeQueryStringW(g_instance, handle, text, 256, CP_WINUNICODE);
  return text;
}

HDDEDATA CALLBACK OnDde(UINT type, UINT, HCONV, HSZ topic, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(Text(topic) == L"WWW_OpenURL"));
    case XTYP_EXECUTE: {
      const DWORD size = DdeGetData(data, nullptr, 0, 0);
      std::wstring command(size / sizeof(wchar_t), L'\0');
      DdeGetData(data, reinterpret_cast<LPBYTE>(command.data()), size, 0);
      while (!command.empty() && command.back() == L'\0') command.pop_back();
      Record(command);
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    }
    case XTYP_DISCONNECT:
      PostQuitMessage(0);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  g_folder = argv[1];
  LocalFree(argv);

  Touch(L"started");
  // Nothing here may look at the message queue before the release: that is
  // what makes this process "ready for input" to the shell.
  for (int i = 0; Exists(L"hold") && !Exists(L"release") && i < 600; ++i) Sleep(100);

  if (DdeInitializeW(&g_instance, OnDde, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                     0) != DMLERR_NO_ERROR) {
    return 1;
  }
  HSZ service = DdeCreateStringHandleW(g_instance, L"FakeBrowser", CP_WINUNICODE);
  DdeNameService(g_instance, service, nullptr, DNS_REGISTER);
  // Gone after a minute even if nobody connects.
  SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  DdeNameService(g_instance, service, nullptr, DNS_UNREGISTER);
  DdeFreeStringHandle(g_instance, service);
  DdeUninitialize(g_instance);
  return 0;
}
