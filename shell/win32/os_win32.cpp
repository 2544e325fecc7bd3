// Operating-system services of the core on Windows.
#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "shell/core/fatal.h"
#include "shell/core/os.h"
#include "shell/win32/os_win32.h"
#include "shell/win32/utf16.h"

namespace shell {
namespace win32 {

// Grows the buffer until the path fits: 260 characters, then 520, 1040 and so on up to 33280,
// where a path that still does not fit gives nullopt.
std::optional<std::wstring> ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    // A truncated path returns the full buffer size, so only a smaller count means the whole path,
    // without its terminator, was stored.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::nullopt;  // the longest path Windows allows
    path.resize(path.size() * 2);
  }
}

}  // namespace win32

namespace {

using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// ProcessPrng is exported by bcryptprimitives.dll from Windows 10 on.
ProcessPrngFn FindProcessPrng() {
  // Only from System32: a DLL of that name beside the executable must not win.
  HMODULE dll = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll) return nullptr;
  // Null when the export is missing, which sends FillRandom to its BCrypt branch.
  return reinterpret_cast<ProcessPrngFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ProcessPrng")));
}

// Locale name of the user's default UI language (neutral names allowed).
std::optional<std::string> UserUiLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The count includes the terminator: 0 is a failure and 1 an empty name, and neither is a usable
  // language.
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) <= 1) return std::nullopt;
  return win32::Narrow(name);
}

}  // namespace

// Fills the whole span from the system's generator. The lookup runs once per process, and its
// result decides the branch for every later call.
void FillRandom(std::span<std::uint8_t> out) {
  static const ProcessPrngFn process_prng = FindProcessPrng();
  if (process_prng) {
    // Documented never to fail; the check guards against a broken stand-in.
    if (!process_prng(out.data(), out.size())) Fatal("ProcessPrng failed");
    return;
  }
  while (!out.empty()) {
    // BCryptGenRandom takes a 32-bit length, so large spans go in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls. An empty span takes none.
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) Fatal("BCryptGenRandom failed");
    out = out.subspan(chunk);
  }
}

// Cuts the executable's path at its last separator, so C:\App\shell.exe gives C:\App with no
// trailing backslash.
std::optional<std::string> ResourceFolder() {
  auto path = win32::ExecutablePath();
  if (!path) return std::nullopt;
  const std::size_t slash = path->find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  path->resize(slash);
  return win32::Narrow(*path);
}

lexical_path::Style NativePathStyle() { return lexical_path::Style::windows; }

Result<std::string> CurrentFolder() {
  // With no buffer the call returns the size including the terminator, 7 for C:\App; the second
  // call returns the length without it, 6. A second result of `size` or more means the folder
  // changed to a longer one in between.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return MakeError(win32::SystemMessage(GetLastError()));
  std::wstring path(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, path.data());
  if (n == 0 || n >= size) return MakeError(win32::SystemMessage(GetLastError()));
  path.resize(n);
  return win32::Narrow(path);
}

std::string TempFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  // A result above MAX_PATH is the size the call would have needed, not a length stored in `path`,
  // so it must not be used to build the string.
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  return win32::Narrow(std::wstring_view(path, n));
}

// Asks for attributes only, so a directory counts as existing too, and a path whose attributes
// cannot be read counts as absent.
bool FileExists(std::string_view path) {
  return GetFileAttributesW(win32::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Writes a sibling file, flushes it and then renames it over the target, so the target keeps its
// old contents until the new ones are complete. The sibling is in the same folder, which lets the
// move be a rename, not a copy.
Result<void> WriteFileAtomically(std::string_view path, std::string_view contents) {
  const std::wstring target = win32::Widen(path);
  const std::wstring temp = target + L".new";
  // CREATE_ALWAYS empties a file left by an interrupted write; share mode 0 makes a second
  // writer's open fail while this one is at work.
  const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MakeError(win32::SystemMessage(GetLastError()));
  DWORD written = 0;
  const bool ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                  written == contents.size() && FlushFileBuffers(file);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD err = GetLastError();
  CloseHandle(file);
  if (ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Ok();
  // Picks the error of the step that failed, and does so before DeleteFileW can replace it.
  const DWORD move_err = ok ? GetLastError() : err;
  DeleteFileW(temp.c_str());
  return MakeError(win32::SystemMessage(move_err));
}

namespace {

// Reads in chunks up to the end and holds the total to `max_bytes`; a file of exactly that size is
// accepted. With `own` set, only a regular disk file passes.
Result<std::vector<std::uint8_t>> ReadFileAt(std::string_view path, std::size_t max_bytes, bool own) {
  // The shell's own files: a reparse point (a link) is opened as itself, not followed.
  const HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) return MakeError(win32::SystemMessage(GetLastError()));
  // The checks use the open handle, not the path, so they describe the very file that is read
  // below.
  if (own) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    if (!regular) {
      CloseHandle(file);
      return MakeError("it is not a regular file");
    }
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
      const DWORD err = GetLastError();
      CloseHandle(file);
      return MakeError(win32::SystemMessage(err));
    }
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    // Counted from the bytes really read, so a file that grows meanwhile is still held to the
    // limit.
    if (bytes.size() + n > max_bytes) {
      CloseHandle(file);
      return MakeError("the file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::size_t max_bytes) {
  return ReadFileAt(path, max_bytes, false);
}

Result<std::vector<std::uint8_t>> ReadOwnFile(std::string_view path, std::size_t max_bytes) {
  return ReadFileAt(path, max_bytes, true);
}

// Changes the process's Windows environment block; the C runtime's own copy, which getenv reads,
// is not updated.
void SetEnvVar(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(win32::Widen(name).c_str(), win32::Widen(value).c_str());
}

// A null value removes the variable, whereas an empty string would not.
void UnsetEnvVar(std::string_view name) { SetEnvironmentVariableW(win32::Widen(name).c_str(), nullptr); }

// Several kinds share one folder: cache and local_data give the local AppData folder, config and
// data the roaming one.
std::optional<std::string> KnownFolderPath(KnownFolder folder) {
  const KNOWNFOLDERID* id = nullptr;
  switch (folder) {
    case KnownFolder::home: id = &FOLDERID_Profile; break;
    case KnownFolder::cache:
    case KnownFolder::local_data: id = &FOLDERID_LocalAppData; break;
    case KnownFolder::config:
    case KnownFolder::data: id = &FOLDERID_RoamingAppData; break;
    case KnownFolder::audio: id = &FOLDERID_Music; break;
    case KnownFolder::desktop: id = &FOLDERID_Desktop; break;
    case KnownFolder::document: id = &FOLDERID_Documents; break;
    case KnownFolder::download: id = &FOLDERID_Downloads; break;
    case KnownFolder::font: id = &FOLDERID_Fonts; break;
    case KnownFolder::picture: id = &FOLDERID_Pictures; break;
    case KnownFolder::public_share: id = &FOLDERID_Public; break;
    case KnownFolder::template_: id = &FOLDERID_Templates; break;
    case KnownFolder::video: id = &FOLDERID_Videos; break;
    case KnownFolder::runtime:
    default: return std::nullopt;  // Windows has no runtime folder
  }
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(*id, 0, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(hr) && path && *path) out = win32::Narrow(path);
  // The caller must free the buffer whether or not the lookup succeeded; freeing null does
  // nothing.
  CoTaskMemFree(path);
  return out;
}

UserEnvironment ReadUserEnvironment() {
  UserEnvironment env;
  env.app_data_folder = KnownFolderPath(KnownFolder::local_data);  // the engine keeps its caches in the profile
  // Without a language name nothing is added to the list.
  if (auto language = UserUiLanguage()) env.ui_locales.push_back(std::move(*language));
  env.path_style = NativePathStyle();
  return env;
}

}  // namespace shell
