// Windows: the shell's default verb for the address, as Explorer would open it.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "shell/opener/opener.h"
#include "shell/win32/utf16.h"

namespace shell::opener {
namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class ShellExecuteOpener final : public OpenerService {
 public:
  void OpenUrl(std::string_view url, std::optional<std::string_view> with, OpenDone done) override {
    const std::wstring target = win32::Widen(url);
    std::wstring program, params;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.nShow = SW_SHOWNORMAL;  // default verb, no folder, no owner; no process handle is kept
    if (with) {
      program = win32::Widen(*with);
      params = QuoteArgument(target);
      info.lpFile = program.c_str();
      info.lpParameters = params.c_str();
    } else {
      info.lpFile = target.c_str();
    }
    if (ShellExecuteExW(&info)) {
      done(Ok());
    } else {
      done(MakeError(win32::SystemMessage(GetLastError())));
    }
  }
};

}  // namespace

std::shared_ptr<OpenerService> CreatePlatformOpener() { return std::make_shared<ShellExecuteOpener>(); }

}  // namespace shell::opener
