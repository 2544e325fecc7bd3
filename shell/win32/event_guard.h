// Exceptions must not unwind through the system's frames (window procedures,
// dialog callbacks). Callbacks run their work through GuardCallback(); an exception
// is held, the loop is asked to stop, and Run() raises it again once it has
// control back.
#pragma once

#include <exception>
#include <utility>

namespace shell::win32 {

void HoldException(std::exception_ptr error);
// Raises the held exception, if any, on the loop's own frame.
void RethrowHeldException();

template <class Fn>
void GuardCallback(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    HoldException(std::current_exception());
  }
}

}  // namespace shell::win32
