/* Stands in for Microsoft's WebView2 bootstrapper in the installer's tests. It records its
 * command line and, asked to install silently, registers a runtime for the current user
 * as the real one does when it runs without elevation. Built with -DEXIT_CODE=<n> it
 * registers nothing and fails with <n>. */
#include <windows.h>
#include <wchar.h>

#ifndef EXIT_CODE
#define EXIT_CODE 0
#endif

static void set_string(const wchar_t* path, const wchar_t* name, const wchar_t* value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR args, int show) {
  (void)instance;
  (void)previous;
  (void)show;
  set_string(L"Software\\VeltarinPackagingTest", L"BootstrapperArgs", args);
  if (EXIT_CODE != 0) return EXIT_CODE;
  if (wcscmp(args, L"/silent /install") != 0) return 87;
  set_string(L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
             L"pv", L"120.0.2210.91");
  return 0;
}
