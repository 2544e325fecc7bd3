/*
 * Runs work on a new pthread and blocks until it ends. RunOnThread lends the work and name to
 * ThreadMain through a ThreadStart on its own stack; the join keeps that memory alive while the
 * thread uses it.
 */
#include "shell/core/thread.h"

#include <pthread.h>

#include <cstring>

namespace shell {
namespace {

struct ThreadStart {
  const std::function<void()>* work;
  std::string name;
};

void* ThreadMain(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
#if defined(__linux__)
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
#endif
  (*start->work)();
  return nullptr;
}

}  // namespace

Result<void> RunOnThread(const std::string& name, std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return MakeError(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  ThreadStart start{&work, name};
  // Skipped when the stack size was refused; the attributes are destroyed either way before rc is
  // reported.
  if (rc == 0) rc = pthread_create(&thread, &attr, &ThreadMain, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return MakeError(std::strerror(rc));
  pthread_join(thread, nullptr);
  return Ok();
}

}  // namespace shell
