// Windows: the shell's default verb for the address, as Explorer would open it.
//
// ShellExecuteExW returns only when the handler has taken the address: a browser
// registered with DDE is started and waited for until it is ready for input, an
// app may be activated through COM first. That can take seconds, so each call
// runs on a thread of its own and the outcome comes back through the loop. The
// opener keeps each thread's handle and, when it goes, waits for the threads
// themselves to have ended: the process's exit handlers must not run under one.
#include <windows.h>

#include <objbase.h>
#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The way back to the loop for threads that may outlive the opener: once the
// opener is gone, outcomes are dropped instead of reaching a loop that may be gone too.
class LoopGate {
 public:
  explicit LoopGate(Backend& loop) : loop_(&loop) {}
  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (loop_) loop_->PostTask(std::move(task));
  }
  void Close() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

 private:
  std::mutex mutex_;
  Backend* loop_;
};

// Closing the window right after a click must not end the process in the middle of handing the
// address over; a browser that never gets ready must not keep it alive for good.
constexpr DWORD kWaitForCallsMs = 10000;

struct Job {
  std::wstring target;
  std::optional<std::wstring> program;
  OpenDone done;
  std::shared_ptr<LoopGate> loop;

  Result<void> Execute() const {
    // Shell extensions and handlers reached through COM need an apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring params;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Default verb, no folder, no owner, no process handle kept. The thread ends right
    // after the call, so the shell must finish whatever it would do asynchronously first.
    info.fMask = SEE_MASK_NOASYNC;
    info.nShow = SW_SHOWNORMAL;
    if (program) {
      params = QuoteArgument(target);
      info.lpFile = program->c_str();
      info.lpParameters = params.c_str();
    } else {
      info.lpFile = target.c_str();
    }
    const bool opened = ShellExecuteExW(&info);
    const DWORD error = opened ? ERROR_SUCCESS : GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (!opened) return MakeError(win32::SystemMessage(error));
    return Ok();
  }
};

unsigned __stdcall RunJob(void* job) {
  std::unique_ptr<Job> mine(static_cast<Job*>(job));
  Result<void> outcome = mine->Execute();
  mine->loop->Post([done = std::move(mine->done), outcome = std::move(outcome)] { done(outcome); });
  return 0;
}

class ShellExecuteOpener final : public OpenerService {
 public:
  explicit ShellExecuteOpener(Backend& loop) : loop_(std::make_shared<LoopGate>(loop)) {}
  ~ShellExecuteOpener() override {
    loop_->Close();
    const ULONGLONG end = GetTickCount64() + kWaitForCallsMs;
    for (HANDLE thread : threads_) {
      const ULONGLONG now = GetTickCount64();
      WaitForSingleObject(thread, now < end ? static_cast<DWORD>(end - now) : 0);
      CloseHandle(thread);
    }
  }

  void OpenUrl(std::string_view url, std::optional<std::string_view> with, OpenDone done) override {
    ForgetEndedThreads();
    auto job = std::make_unique<Job>(Job{win32::Widen(url), std::nullopt, std::move(done), loop_});
    if (with) job->program = win32::Widen(*with);
    const auto thread = _beginthreadex(nullptr, 0, &RunJob, job.get(), 0, nullptr);
    if (!thread) {
      job->done(MakeError("could not start a thread to open the address: " + win32::SystemMessage(GetLastError())));
      return;
    }
    job.release();  // the thread owns it now
    threads_.push_back(reinterpret_cast<HANDLE>(thread));
  }

 private:
  void ForgetEndedThreads() {
    std::erase_if(threads_, [](HANDLE thread) {
      if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) return false;
      CloseHandle(thread);
      return true;
    });
  }

  std::shared_ptr<LoopGate> loop_;
  std::vector<HANDLE> threads_;  // the calls' threads not yet seen to end; loop thread only
};

}  // namespace

std::shared_ptr<OpenerService> CreatePlatformOpener(Backend& loop) {
  return std::make_shared<ShellExecuteOpener>(loop);
}

}  // namespace shell::opener
