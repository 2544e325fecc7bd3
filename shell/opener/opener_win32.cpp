// Windows: the shell's default verb for the address, as Explorer would open it.
//
// ShellExecuteExW returns only when the handler has taken the address: a browser
// registered with DDE is started and waited for until it is ready for input, an
// app may be activated through COM first. That can take seconds, so each call
// runs on a thread of its own and the outcome comes back through the loop.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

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
// It also counts the calls still running, so that closing the window right after a
// click does not end the process in the middle of handing the address over.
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
  void Begin() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void End() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
  // A browser that never gets ready must not keep the process alive for good.
  void WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, limit, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  Backend* loop_;
  int running_ = 0;
};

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

class ShellExecuteOpener final : public OpenerService {
 public:
  explicit ShellExecuteOpener(Backend& loop) : loop_(std::make_shared<LoopGate>(loop)) {}
  ~ShellExecuteOpener() override {
    loop_->Close();
    loop_->WaitIdle(std::chrono::seconds(10));
  }

  void OpenUrl(std::string_view url, std::optional<std::string_view> with, OpenDone done) override {
    auto job = std::make_unique<Job>(Job{win32::Widen(url), std::nullopt, std::move(done), loop_});
    if (with) job->program = win32::Widen(*with);
    Job* owned = job.get();
    loop_->Begin();
    try {
      std::thread([owned] {
        std::unique_ptr<Job> mine(owned);
        Result<void> outcome = mine->Execute();
        mine->loop->Post([done = std::move(mine->done), outcome = std::move(outcome)] { done(outcome); });
        std::shared_ptr<LoopGate> gate = mine->loop;
        mine.reset();
        gate->End();
      }).detach();
      job.release();  // the thread owns it now
    } catch (const std::system_error& e) {
      loop_->End();
      job->done(MakeError(std::string("could not start a thread to open the address: ") + e.what()));
    }
  }

 private:
  std::shared_ptr<LoopGate> loop_;
};

}  // namespace

std::shared_ptr<OpenerService> CreatePlatformOpener(Backend& loop) {
  return std::make_shared<ShellExecuteOpener>(loop);
}

}  // namespace shell::opener
