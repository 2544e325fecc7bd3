// A worker thread with a stack of a chosen size, joined before returning.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "shell/core/result.h"

namespace shell {

// Runs `work` on a new thread named `name` with `stack_bytes` of stack and waits for it.
// Fails only when the thread cannot be created; the error carries the system's reason.
Result<void> RunOnThread(const std::string& name, std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace shell
